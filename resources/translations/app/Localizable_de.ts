<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>Telefon</translation>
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
    <message id="current_balance">
        <source>Current balance</source>
        <translation>Aktuelles Guthaben</translation>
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
</context>
</TS>
