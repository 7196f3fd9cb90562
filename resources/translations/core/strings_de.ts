<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="successfully">
        <source>successfully</source>
        <translation>Erfolgreich gesendet</translation>
    </message>
    <message id="failed">
        <source>failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message id="error_auth">
        <source>error_auth</source>
        <translation>Anmeldung fehlgeschlagen: bitte Benutzername und Passwort prüfen</translation>
    </message>
    <message id="error">
        <source>error</source>
        <translation>Fehler</translation>
    </message>
    <message id="fax_trasmit_queued">
        <source>fax_trasmit_queued</source>
        <translation>Fax in der Warteschlange</translation>
    </message>
    <message id="fax_trasmit_data">
        <source>fax_trasmit_data</source>
        <translation>Fax wird gesendet</translation>
    </message>
    <message id="fax_succeeded">
        <source>fax_succeeded</source>
        <translation>Fax gesendet</translation>
    </message>
    <message id="fax_failed">
        <source>fax_failed</source>
        <translation>Fax fehlgeschlagen</translation>
    </message>
</context>
</TS>
