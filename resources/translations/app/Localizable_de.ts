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
        <translation>Ziehen Sie ein PDF auf die Seitenansicht, wählen Sie „PDF hinzufügen“ oder drucken Sie aus einem Programm auf den Drucker „Ormelind“. Wählen Sie dann die Empfänger und senden Sie das Fax.</translation>
    </message>
    <message id="plugin_error_header">
        <source>The document could not be read.</source>
        <translation>Das Dokument konnte nicht gelesen werden.</translation>
    </message>
    <message id="plugin_error_body">
        <source>The file is missing, cannot be read, or is not a document. If it came from the print dialog, the print plug-in may need to be set up again: “Refresh” opens the plug-in package.</source>
        <translation>Die Datei fehlt, ist nicht lesbar oder kein Dokument. Kam sie aus dem Druckdialog, muss das Druck-Plug-in vielleicht neu eingerichtet werden: „Erneuern“ öffnet das Plug-in-Paket.</translation>
    </message>
    <message id="document_unreadable_body">
        <source>“%1” could not be opened: %2.</source>
        <translation>„%1“ ließ sich nicht öffnen: %2.</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>OK</translation>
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
        <translation>Die Seiten ließen sich im Arbeitsdokument nicht umstellen, sonst würde das Fax in der alten Reihenfolge gesendet. Die Seiten bleiben, wo sie waren.</translation>
    </message>
    <message id="pages_left_blank_time_limit">
        <source>Took too long to render, left blank: page %1.</source>
        <translation>Leer geblieben, weil die Umwandlung zu lange dauerte: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_unusable_size">
        <source>Of a size that cannot be rendered, left blank: page %1.</source>
        <translation>Leer geblieben, weil sich das Seitenformat nicht umwandeln lässt: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_unreadable">
        <source>Could not be read, left blank: page %1.</source>
        <translation>Leer geblieben, weil nicht lesbar: Seite %1.</translation>
    </message>
    <message id="pages_left_blank_incomplete">
        <source>A fax of this rendering would not be complete.</source>
        <translation>So gesendet, wäre das Fax nicht vollständig.</translation>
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
        <translation>Dokumenttyp Text und &amp;Bild</translation>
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
    <message id="report_delete_question">
        <source>report_delete_question</source>
        <translation>Möchten Sie den Bericht des Faxes an %1 löschen?</translation>
    </message>
    <message id="report_delete_detail">
        <source>report_delete_detail</source>
        <translation>Die Berichtsdatei und die aufbewahrte Kopie der gefaxten Seiten werden entfernt. Dies lässt sich nicht rückgängig machen.</translation>
    </message>
    <message id="number_with_name">
        <source>number_with_name</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="add_pdf_title">
        <source>add_pdf_title</source>
        <translation>PDF zum Fax hinzufügen</translation>
    </message>
    <message id="search_report">
        <source>search_report</source>
        <translation>Nummer, Name oder Datum suchen</translation>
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
    <message id="quit_while_sending">
        <source>A fax is being sent. Quit anyway?</source>
        <translation>Ein Fax wird gerade gesendet. Trotzdem beenden?</translation>
    </message>
    <message id="quit_while_sending_detail">
        <source>A fax that has reached the service is sent all the same; its outcome is told when Ormelind next starts.</source>
        <translation>Ein Fax, das den Dienst schon erreicht hat, wird trotzdem gesendet; sein Ergebnis wird beim nächsten Start von Ormelind gemeldet.</translation>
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
    <message id="CoverSheetEditor.editorTitle">
        <source>Fax</source>
        <translation>Fax</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverToLabel">
        <source>&amp;To:</source>
        <translation>&amp;An:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverTo.accessibleName">
        <source>To</source>
        <translation>An</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverFromLabel">
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverFrom.accessibleName">
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverSubjectLabel">
        <source>&amp;Subject:</source>
        <translation>&amp;Betreff:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverSubject.accessibleName">
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverTextView.accessibleName">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="CoverSheetPage.coverTitle">
        <source>Fax</source>
        <translation>Fax</translation>
    </message>
    <message id="CoverSheetPage.coverToLabel">
        <source>To:</source>
        <translation>An:</translation>
    </message>
    <message id="CoverSheetPage.coverFromLabel">
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message id="CoverSheetPage.coverSubjectLabel">
        <source>Subject:</source>
        <translation>Betreff:</translation>
    </message>
    <message id="CoverSheetPage.coverDateLabel">
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message id="CoverWindow.CoverWindow.windowTitle">
        <source>Cover Sheet</source>
        <translation>Deckblatt</translation>
    </message>
    <message id="CoverWindow.coverZoomLabel">
        <source>&amp;Zoom:</source>
        <translation>&amp;Zoom:</translation>
    </message>
    <message id="CoverWindow.coverZoomPopup.accessibleName">
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message id="CoverWindow.useCoverSheet">
        <source>&amp;Use cover sheet</source>
        <translation>Deckblatt &amp;verwenden</translation>
    </message>
    <message id="CoverWindow.coverOKButton">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="MainWindow.collectionView.accessibleName">
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message id="MainWindow.pdfView.accessibleName">
        <source>Fax preview</source>
        <translation>Faxvorschau</translation>
    </message>
    <message id="MainWindow.sffProgressIndicator.accessibleName">
        <source>Rendering</source>
        <translation>Umwandlung läuft</translation>
    </message>
    <message id="MainWindow.statusPagesLabel.accessibleDescription">
        <source>Page count</source>
        <translation>Seitenzahl</translation>
    </message>
    <message id="MainWindow.faxStatusLabel.accessibleDescription">
        <source>Balance</source>
        <translation>Guthaben</translation>
    </message>
    <message id="MainWindow.statusHelp.accessibleName">
        <source>Help on the balance</source>
        <translation>Hilfe zum Guthaben</translation>
    </message>
    <message id="MainWindow.statusHelp.toolTip">
        <source>Help on the balance</source>
        <translation>Hilfe zum Guthaben</translation>
    </message>
    <message id="Preferences.Preferences.windowTitle">
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="Preferences.generalView.accessibleName">
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message id="Preferences.accountBox">
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message id="Preferences.userNameCaption">
        <source>Account &amp;name:</source>
        <translation>Konto&amp;name:</translation>
    </message>
    <message id="Preferences.userName.accessibleName">
        <source>Account name</source>
        <translation>Kontoname</translation>
    </message>
    <message id="Preferences.accountHelpButton.toolTip">
        <source>Help on the account</source>
        <translation>Hilfe zum Konto</translation>
    </message>
    <message id="Preferences.accountHelpButton.accessibleName">
        <source>Help on the account</source>
        <translation>Hilfe zum Konto</translation>
    </message>
    <message id="Preferences.passwordCaption">
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message id="Preferences.password.accessibleName">
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message id="Preferences.keychainStatusLabel.accessibleName">
        <source>Keyring status</source>
        <translation>Status des Schlüsselbunds</translation>
    </message>
    <message id="Preferences.balanceProgressIndicator.accessibleName">
        <source>Loading the balance</source>
        <translation>Guthaben wird geladen</translation>
    </message>
    <message id="Preferences.balanceLabel.accessibleDescription">
        <source>Balance</source>
        <translation>Guthaben</translation>
    </message>
    <message id="Preferences.faxLineCaption">
        <source>&amp;Fax line:</source>
        <translation>&amp;Faxleitung:</translation>
    </message>
    <message id="Preferences.faxLinesPopup.accessibleName">
        <source>Sending fax line</source>
        <translation>Sendende Faxleitung</translation>
    </message>
    <message id="Preferences.faxLineHelpButton.toolTip">
        <source>Help on the fax line</source>
        <translation>Hilfe zur Faxleitung</translation>
    </message>
    <message id="Preferences.faxLineHelpButton.accessibleName">
        <source>Help on the fax line</source>
        <translation>Hilfe zur Faxleitung</translation>
    </message>
    <message id="Preferences.pageHeaderBox">
        <source>Page header</source>
        <translation>Kopfzeile der Seiten</translation>
    </message>
    <message id="Preferences.faxIDCaption">
        <source>Fax &amp;ID:</source>
        <translation>Fax-&amp;ID:</translation>
    </message>
    <message id="Preferences.faxID.accessibleName">
        <source>Fax ID</source>
        <translation>Fax-ID</translation>
    </message>
    <message id="Preferences.pageHeaderHelpButton.toolTip">
        <source>Help on the page header</source>
        <translation>Hilfe zur Kopfzeile</translation>
    </message>
    <message id="Preferences.pageHeaderHelpButton.accessibleName">
        <source>Help on the page header</source>
        <translation>Hilfe zur Kopfzeile</translation>
    </message>
    <message id="Preferences.faxHeaderCaption">
        <source>&amp;Header line:</source>
        <translation>&amp;Kopfzeile:</translation>
    </message>
    <message id="Preferences.faxHeader.accessibleName">
        <source>Header line</source>
        <translation>Kopfzeile</translation>
    </message>
    <message id="Preferences.afterSendingBox">
        <source>After sending</source>
        <translation>Nach dem Senden</translation>
    </message>
    <message id="Preferences.quitOnSuccess">
        <source>&amp;Quit when the fax was sent</source>
        <translation>Beenden, wenn das Fax gesendet &amp;wurde</translation>
    </message>
    <message id="Preferences.saveSendDocument">
        <source>Add the &amp;sent pages to the report</source>
        <translation>Gesendete &amp;Seiten dem Bericht beifügen</translation>
    </message>
    <message id="Preferences.systemPreferenceView.accessibleName">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="Preferences.reportBox">
        <source>Report folder</source>
        <translation>Berichtsordner</translation>
    </message>
    <message id="Preferences.reportPathTextField.accessibleName">
        <source>Report folder</source>
        <translation>Berichtsordner</translation>
    </message>
    <message id="Preferences.reportPathButton">
        <source>&amp;Choose…</source>
        <translation>&amp;Auswählen…</translation>
    </message>
    <message id="Preferences.reportPathButton.accessibleName">
        <source>Choose the report folder</source>
        <translation>Berichtsordner auswählen</translation>
    </message>
    <message id="Preferences.reportHelpButton.toolTip">
        <source>Help on the report folder</source>
        <translation>Hilfe zum Berichtsordner</translation>
    </message>
    <message id="Preferences.reportHelpButton.accessibleName">
        <source>Help on the report folder</source>
        <translation>Hilfe zum Berichtsordner</translation>
    </message>
    <message id="Preferences.workflowBox">
        <source>Print dialog</source>
        <translation>Druckdialog</translation>
    </message>
    <message id="Preferences.workflowHelpButton.toolTip">
        <source>Help on printing to a fax</source>
        <translation>Hilfe zum Drucken als Fax</translation>
    </message>
    <message id="Preferences.workflowHelpButton.accessibleName">
        <source>Help on printing to a fax</source>
        <translation>Hilfe zum Drucken als Fax</translation>
    </message>
    <message id="Preferences.paneToolbar">
        <source>Panes</source>
        <translation>Bereiche</translation>
    </message>
    <message id="Preferences.GlobalToolbarItemIdentifier">
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message id="Preferences.GlobalToolbarItemIdentifier.toolTip">
        <source>Account, fax line and page header</source>
        <translation>Konto, Faxleitung und Kopfzeile</translation>
    </message>
    <message id="Preferences.SystemToolbarItemIdentifier">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="Preferences.SystemToolbarItemIdentifier.toolTip">
        <source>Report folder and print dialog</source>
        <translation>Berichtsordner und Druckdialog</translation>
    </message>
    <message id="ThresholdPopover.ThresholdPopover.accessibleName">
        <source>Threshold</source>
        <translation>Schwellenwert</translation>
    </message>
    <message id="ThresholdPopover.thresholdTitle">
        <source>Threshold</source>
        <translation>Schwellenwert</translation>
    </message>
    <message id="ThresholdPopover.thresholdControl.accessibleName">
        <source>Threshold</source>
        <translation>Schwellenwert</translation>
    </message>
    <message id="ThresholdPopover.lighterLabel">
        <source>Lighter</source>
        <translation>Heller</translation>
    </message>
    <message id="ThresholdPopover.darkerLabel">
        <source>Darker</source>
        <translation>Dunkler</translation>
    </message>
    <message id="document_empty">
        <source>The file is empty: there are no pages to show or send.</source>
        <translation>Die Datei ist leer: Es gibt keine Seiten zum Anzeigen oder Senden.</translation>
    </message>
    <message id="document_not_pdf">
        <source>The file is not a PDF document: there are no pages to show or send.</source>
        <translation>Die Datei ist kein PDF-Dokument: Es gibt keine Seiten zum Anzeigen oder Senden.</translation>
    </message>
    <message id="document_no_pages">
        <source>The PDF document has no pages that can be shown or sent.</source>
        <translation>Das PDF-Dokument hat keine Seiten, die sich anzeigen oder senden lassen.</translation>
    </message>
    <message id="open_no_program">
        <source>No program on this computer opens “%1”.</source>
        <translation>Kein Programm auf diesem Computer öffnet „%1“.</translation>
    </message>
    <message id="open_no_program_file_detail">
        <source>Install a program for this kind of file, or open the file from your file manager.</source>
        <translation>Installieren Sie ein Programm für diese Art von Datei oder öffnen Sie die Datei aus Ihrer Dateiverwaltung.</translation>
    </message>
    <message id="open_no_program_link_detail">
        <source>Install a web browser, or copy the address into one.</source>
        <translation>Installieren Sie einen Webbrowser oder kopieren Sie die Adresse in einen.</translation>
    </message>
    <message id="recipient_of">
        <source>recipient %1 of %2</source>
        <translation>Empfänger %1 von %2</translation>
    </message>
    <message id="export_done">
        <source>The report was exported to “%1”.</source>
        <translation>Der Bericht wurde nach „%1“ exportiert.</translation>
    </message>
    <message id="export_failed">
        <source>The report could not be exported to “%1”.</source>
        <translation>Der Bericht konnte nicht nach „%1“ exportiert werden.</translation>
    </message>
    <message id="export_failed_detail">
        <source>The report file is missing, or the folder cannot be written to.</source>
        <translation>Die Berichtsdatei fehlt oder in den Ordner kann nicht geschrieben werden.</translation>
    </message>
    <message id="print_problem_no_client">
        <source>CUPS's %1 was not found: the printing system (cups-client) is not installed.</source>
        <translation>%1 von CUPS wurde nicht gefunden: Das Drucksystem (cups-client) ist nicht installiert.</translation>
    </message>
    <message id="print_problem_cups_down">
        <source>The printing system (CUPS) does not run.</source>
        <translation>Das Drucksystem (CUPS) läuft nicht.</translation>
    </message>
    <message id="print_problem_no_backend">
        <source>CUPS lacks Ormelind's backend: install Ormelind's Debian package to print to Ormelind.</source>
        <translation>CUPS fehlt das Backend von Ormelind: Installieren Sie das Debian-Paket von Ormelind, um an Ormelind zu drucken.</translation>
    </message>
    <message id="print_problem_not_authorised">
        <source>Changing printers needs an administrator's authorisation, which was not given.</source>
        <translation>Das Ändern von Druckern braucht die Zustimmung eines Administrators, die nicht erteilt wurde.</translation>
    </message>
    <message id="print_problem_no_rights">
        <source>Changing printers needs printer administration rights (group lpadmin); Install asks for them.</source>
        <translation>Das Ändern von Druckern braucht Rechte zur Druckerverwaltung (Gruppe lpadmin); „Einrichten“ fragt danach.</translation>
    </message>
    <message id="print_problem_refused">
        <source>CUPS refused the change.</source>
        <translation>CUPS hat die Änderung abgelehnt.</translation>
    </message>
    <message id="print_problem_refused_detail">
        <source>CUPS refused the change: %1</source>
        <translation>CUPS hat die Änderung abgelehnt: %1</translation>
    </message>
    <message id="print_problem_no_ppd">
        <source>The print queue's description ormelind.ppd is missing from Ormelind's resource folder.</source>
        <translation>Die Beschreibung der Druckwarteschlange, ormelind.ppd, fehlt im Ressourcenordner von Ormelind.</translation>
    </message>
    <message id="MainWindow.toolbarItemReceiverPlaceholder">
        <source>To</source>
        <translation>An</translation>
    </message>
    <message id="MainWindow.toolbarItemProgressLabel">
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
</TS>
