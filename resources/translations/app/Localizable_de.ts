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
    <message id="pages_left_blank">
        <source>Could not be rendered in time, left blank: page %1. A fax of this rendering would not be complete.</source>
        <translation>Nicht rechtzeitig umgewandelt, leer gelassen: Seite %1. Ein Fax dieser Umwandlung wäre nicht vollständig.</translation>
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
