<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>Telefon</translation>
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
