<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>Telefon</translation>
    </message>
    <message id="help_newfax">
        <source>Drop a PDF on the page view, add one with “Add PDF”, or print to Ormelind from any program. Then choose the recipients and send.</source>
        <translation>Legen Sie ein PDF auf der Seitenansicht ab, fügen Sie eines mit „PDF hinzufügen“ hinzu oder drucken Sie aus einem beliebigen Programm an Ormelind. Wählen Sie dann die Empfänger und senden Sie.</translation>
    </message>
    <message id="plugin_error_header">
        <source>The document could not be read.</source>
        <translation>Das Dokument konnte nicht gelesen werden.</translation>
    </message>
    <message id="plugin_error_body">
        <source>The file is missing, cannot be read, or is not a document. If it came from the print dialog, the print plug-in may need to be set up again: “Refresh” opens the plug-in package.</source>
        <translation>Die Datei fehlt, ist nicht lesbar oder kein Dokument. Kam sie aus dem Druckdialog, muss das Druck-Plug-in vielleicht neu eingerichtet werden: „Erneuern“ öffnet das Plug-in-Paket.</translation>
    </message>
    <message id="refresh">
        <source>Refresh</source>
        <translation>Erneuern</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="page">
        <source>page</source>
        <translation>Seite</translation>
    </message>
    <message id="pages">
        <source>pages</source>
        <translation>Seiten</translation>
    </message>
    <message id="page_move_failed_header">
        <source>The pages could not be moved.</source>
        <translation>Die Seiten konnten nicht verschoben werden.</translation>
    </message>
    <message id="page_move_failed_body">
        <source>The working document could not be put in the new order, so the fax would still go out in the old one. The pages stay where they were.</source>
        <translation>Das Arbeitsdokument ließ sich nicht in die neue Reihenfolge bringen; das Fax ginge sonst in der alten hinaus. Die Seiten bleiben, wo sie waren.</translation>
    </message>
    <message id="pages_left_blank_time_limit">
        <source>Took too long to render, left blank: page %1.</source>
        <translation>Zu lange für die Umwandlung, leer gelassen: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_unusable_size">
        <source>Of a size that cannot be rendered, left blank: page %1.</source>
        <translation>In einer Größe, die sich nicht umwandeln lässt, leer gelassen: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_unreadable">
        <source>Could not be read, left blank: page %1.</source>
        <translation>Nicht lesbar, leer gelassen: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_incomplete">
        <source>A fax of this rendering would not be complete.</source>
        <translation>Ein Fax dieser Umwandlung wäre nicht vollständig.</translation>
    </message>
    <message id="current_balance">
        <source>Current balance</source>
        <translation>Aktuelles Guthaben</translation>
    </message>
    <message id="fax_unavailable">
        <source>Fax service unavailable</source>
        <translation>Faxdienst nicht erreichbar</translation>
    </message>
    <message id="0X0">
        <source>Your balance</source>
        <translation>Ihr Guthaben</translation>
    </message>
    <message id="0X0_detail">
        <source>The balance of your Calnivo account, VAT included. It is brought up to date whenever you open a new fax and after every fax you send.</source>
        <translation>Das Guthaben Ihres Calnivo-Kontos einschließlich Mehrwertsteuer. Es wird bei jedem neuen Fax und nach jedem gesendeten Fax aktualisiert.</translation>
    </message>
    <message id="Could not save changes while quitting. Quit anyway?">
        <source>Could not save changes while quitting. Quit anyway?</source>
        <translation>Die Änderungen konnten beim Beenden nicht gesichert werden. Trotzdem beenden?</translation>
    </message>
    <message id="Quitting now will lose any changes you have made since the last successful save">
        <source>Quitting now will lose any changes you have made since the last successful save</source>
        <translation>Wenn Sie jetzt beenden, gehen alle Änderungen seit dem letzten erfolgreichen Sichern verloren.</translation>
    </message>
    <message id="Quit anyway">
        <source>Quit anyway</source>
        <translation>Trotzdem beenden</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="recipients">
        <source>Recipients</source>
        <translation>Empfänger</translation>
    </message>
    <message id="sending">
        <source>Sending</source>
        <translation>Senden</translation>
    </message>
    <message id="MainWindow.menuFile">
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message id="MainWindow.menuEdit">
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message id="MainWindow.menuFax">
        <source>Fa&amp;x</source>
        <translation>Fa&amp;x</translation>
    </message>
    <message id="MainWindow.menuView">
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message id="MainWindow.menuWindow">
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message id="MainWindow.menuHelp">
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message id="MainWindow.mainToolBar">
        <source>Toolbar</source>
        <translation>Symbolleiste</translation>
    </message>
    <message id="MainWindow.actionNewFax">
        <source>&amp;New Fax</source>
        <translation>&amp;Neues Fax</translation>
    </message>
    <message id="MainWindow.actionAddPDF">
        <source>&amp;Add PDF…</source>
        <translation>PDF &amp;hinzufügen…</translation>
    </message>
    <message id="MainWindow.actionCloseWindow">
        <source>&amp;Close Window</source>
        <translation>Fenster &amp;schließen</translation>
    </message>
    <message id="MainWindow.actionQuit">
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message id="MainWindow.actionDeletePage">
        <source>&amp;Delete Page</source>
        <translation>Seite &amp;löschen</translation>
    </message>
    <message id="MainWindow.actionPreferences">
        <source>&amp;Preferences…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message id="MainWindow.actionSendFax">
        <source>&amp;Send Fax</source>
        <translation>Fax &amp;senden</translation>
    </message>
    <message id="MainWindow.actionCoverSheet">
        <source>&amp;Cover Sheet…</source>
        <translation>&amp;Deckblatt…</translation>
    </message>
    <message id="MainWindow.actionDocumentTypeText">
        <source>Document Type &amp;Text</source>
        <translation>Dokumenttyp &amp;Text</translation>
    </message>
    <message id="MainWindow.actionDocumentTypeMixed">
        <source>Document Type &amp;Mixed</source>
        <translation>Dokumenttyp &amp;Gemischt</translation>
    </message>
    <message id="MainWindow.actionThreshold">
        <source>T&amp;hreshold…</source>
        <translation>&amp;Schwellenwert…</translation>
    </message>
    <message id="MainWindow.actionToolbarLabels">
        <source>Show Toolbar &amp;Labels</source>
        <translation>Symbolleisten&amp;beschriftung anzeigen</translation>
    </message>
    <message id="MainWindow.actionMainWindow">
        <source>&amp;Fax Window</source>
        <translation>&amp;Faxfenster</translation>
    </message>
    <message id="MainWindow.actionReports">
        <source>&amp;Reports</source>
        <translation>&amp;Berichte</translation>
    </message>
    <message id="MainWindow.actionGuide">
        <source>Ormelind &amp;Help</source>
        <translation>Ormelind-&amp;Hilfe</translation>
    </message>
    <message id="MainWindow.toolbarItemNewFax">
        <source>New Fax</source>
        <translation>Neues Fax</translation>
    </message>
    <message id="MainWindow.toolbarItemAddPage">
        <source>Add PDF</source>
        <translation>PDF hinzufügen</translation>
    </message>
    <message id="MainWindow.toolbarItemDeletePage">
        <source>Delete Page</source>
        <translation>Seite löschen</translation>
    </message>
    <message id="MainWindow.toolbarItemDocumentType">
        <source>Document Type</source>
        <translation>Dokumenttyp</translation>
    </message>
    <message id="MainWindow.toolbarItemThreshold">
        <source>Threshold</source>
        <translation>Schwellenwert</translation>
    </message>
    <message id="MainWindow.toolbarItemSend">
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message id="MainWindow.toolbarItemReports">
        <source>Reports</source>
        <translation>Berichte</translation>
    </message>
    <message id="MainWindow.toolbarItemCoverSheet">
        <source>Cover Sheet</source>
        <translation>Deckblatt</translation>
    </message>
    <message id="MainWindow.toolbarItemPreferences">
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="MainWindow.sendBtn">
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message id="error">
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message id="error_auth">
        <source>The account name or the password is wrong. Check both and try again.</source>
        <translation>Kontoname oder Passwort sind falsch. Bitte prüfen Sie beides und versuchen Sie es erneut.</translation>
    </message>
    <message id="error_no_faxuri">
        <source>This account has no fax line. Add a fax line to the account to send faxes.</source>
        <translation>Zu diesem Konto gehört keine Faxleitung. Fügen Sie dem Konto eine Faxleitung hinzu, um Faxe zu senden.</translation>
    </message>
    <message id="service_installed">
        <source>Faxing from the print dialog is set up.</source>
        <translation>Faxen aus dem Druckdialog ist eingerichtet.</translation>
    </message>
    <message id="service_not_installed">
        <source>Faxing from the print dialog is not set up.</source>
        <translation>Faxen aus dem Druckdialog ist nicht eingerichtet.</translation>
    </message>
    <message id="help_use_system">
        <source>Once it is set up, any program can send a document as a fax: print it and choose Ormelind in the print dialog.</source>
        <translation>Ist es eingerichtet, kann jedes Programm ein Dokument als Fax senden: Drucken Sie es und wählen Sie im Druckdialog Ormelind.</translation>
    </message>
    <message id="Install">
        <source>Install</source>
        <translation>Einrichten</translation>
    </message>
    <message id="Uninstall">
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message id="error_keychain_store">
        <source>The password could not be saved: the keyring is locked or not available. Unlock the keyring and close this window again; the password stays in the field until then.</source>
        <translation>Das Passwort konnte nicht gespeichert werden: Der Schlüsselbund ist gesperrt oder nicht verfügbar. Entsperren Sie ihn und schließen Sie dieses Fenster erneut; bis dahin bleibt das Passwort im Feld.</translation>
    </message>
    <message id="error_keychain_read">
        <source>The password could not be read: the keyring is locked or not available. Unlock the keyring and open the preferences again, or enter the password.</source>
        <translation>Das Passwort konnte nicht gelesen werden: Der Schlüsselbund ist gesperrt oder nicht verfügbar. Entsperren Sie ihn und öffnen Sie die Einstellungen erneut, oder geben Sie das Passwort ein.</translation>
    </message>
    <message id="clipboard">
        <source>Clipboard:</source>
        <translation>Zwischenablage:</translation>
    </message>
    <message id="search_results">
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
    <message id="error_empty_document_title">
        <source>error_empty_document_title</source>
        <translation>Kein Dokument</translation>
    </message>
    <message id="error_empty_document">
        <source>error_empty_document</source>
        <translation>Öffnen Sie zuerst ein Dokument oder ziehen Sie es in das Fenster.</translation>
    </message>
    <message id="error_empty_number">
        <source>error_empty_number</source>
        <translation>Geben Sie mindestens einen Empfänger ein.</translation>
    </message>
    <message id="sendFax">
        <source>sendFax</source>
        <translation>Fax an %1 wird gesendet</translation>
    </message>
    <message id="receiver">
        <source>receiver</source>
        <translation>Empfänger</translation>
    </message>
    <message id="fax_to">
        <source>fax_to</source>
        <translation>Fax an %1</translation>
    </message>
    <message id="fax_succeeded_quit">
        <source>fax_succeeded_quit</source>
        <translation>Fax gesendet. Ormelind wird jetzt beendet.</translation>
    </message>
    <message id="show_report">
        <source>show_report</source>
        <translation>Bericht anzeigen</translation>
    </message>
    <message id="reports">
        <source>reports</source>
        <translation>Berichte</translation>
    </message>
    <message id="report">
        <source>report</source>
        <translation>Bericht</translation>
    </message>
    <message id="report_open">
        <source>report_open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="report_reveal">
        <source>report_reveal</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message id="report_export">
        <source>report_export</source>
        <translation>Exportieren…</translation>
    </message>
    <message id="report_delete">
        <source>report_delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="search_report">
        <source>search_report</source>
        <translation>Nummer oder Datum suchen</translation>
    </message>
    <message id="report_column_date">
        <source>report_column_date</source>
        <translation>Datum</translation>
    </message>
    <message id="report_column_number">
        <source>report_column_number</source>
        <translation>Nummer</translation>
    </message>
    <message id="report_column_pages">
        <source>report_column_pages</source>
        <translation>Seiten</translation>
    </message>
    <message id="report_failed">
        <source>report_failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message id="write_error_header">
        <source>The document could not be saved.</source>
        <translation>Das Dokument konnte nicht gespeichert werden.</translation>
    </message>
    <message id="write_error_disk_full">
        <source>The disk is full. Make room on it and try again; the document is as it was before this step.</source>
        <translation>Der Datenträger ist voll. Schaffen Sie Platz und versuchen Sie es erneut; das Dokument ist, wie es vor diesem Schritt war.</translation>
    </message>
    <message id="write_error_other">
        <source>The file could not be written. The document is as it was before this step.</source>
        <translation>Die Datei konnte nicht geschrieben werden. Das Dokument ist, wie es vor diesem Schritt war.</translation>
    </message>
    <message id="quit_password_unsaved">
        <source>The password you entered could not be saved in the keyring and will be lost. Quit anyway?</source>
        <translation>Das eingegebene Passwort konnte nicht im Schlüsselbund gespeichert werden und geht verloren. Trotzdem beenden?</translation>
    </message>
    <message id="recipient_invalid">
        <source>“%1” is not a fax number: it cannot be dialled.</source>
        <translation>„%1“ ist keine Faxnummer und kann nicht gewählt werden.</translation>
    </message>
    <message id="recipients_invalid">
        <source>These recipients have no fax number that can be dialled; sending to them will fail:</source>
        <translation>Diese Empfänger haben keine wählbare Faxnummer; das Senden an sie wird fehlschlagen:</translation>
    </message>
    <message id="send_anyway">
        <source>Send anyway</source>
        <translation>Trotzdem senden</translation>
    </message>
    <message id="fax_sent_count">
        <source>fax_sent_count</source>
        <translation>%1 von %2 Faxen gesendet.</translation>
    </message>
    <message id="fax_not_sent_to">
        <source>fax_not_sent_to</source>
        <translation>Nicht gesendet an: %1</translation>
    </message>
    <message id="report_not_saved">
        <source>report_not_saved</source>
        <translation>Der Bericht konnte nicht gespeichert werden (ist die Festplatte voll?)</translation>
    </message>
</context>
</TS>
