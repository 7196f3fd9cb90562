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
        <translation>Anmeldung fehlgeschlagen: Bitte prüfen Sie Kontoname und Passwort</translation>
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
    <message id="error_connection">
        <source>error_connection</source>
        <translation>Die Verbindung zum Faxdienst wurde unterbrochen, bevor er antwortete</translation>
    </message>
    <message id="error_certificate_untrusted">
        <source>error_certificate_untrusted</source>
        <translation>Dem Zertifikat des Faxdienstes wird nicht vertraut</translation>
    </message>
    <message id="error_host_not_found">
        <source>error_host_not_found</source>
        <translation>Der Server des Faxdienstes wurde nicht gefunden</translation>
    </message>
    <message id="error_connection_refused">
        <source>error_connection_refused</source>
        <translation>Der Server des Faxdienstes hat die Verbindung abgelehnt</translation>
    </message>
    <message id="error_timed_out">
        <source>error_timed_out</source>
        <translation>Der Faxdienst hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message id="fax_sent_not_recorded">
        <source>fax_sent_not_recorded</source>
        <translation>Fax gesendet, aber der Verlauf konnte nicht gespeichert werden (ist die Festplatte voll?)</translation>
    </message>
    <message id="report_title">
        <source>report_title</source>
        <translation>Faxbericht</translation>
    </message>
    <message id="report_to">
        <source>report_to</source>
        <translation>An</translation>
    </message>
    <message id="report_from">
        <source>report_from</source>
        <translation>Von</translation>
    </message>
    <message id="report_pages">
        <source>report_pages</source>
        <translation>Seiten</translation>
    </message>
    <message id="report_date">
        <source>report_date</source>
        <translation>Datum</translation>
    </message>
    <message id="report_time">
        <source>report_time</source>
        <translation>Uhrzeit</translation>
    </message>
    <message id="report_transmissions">
        <source>report_transmissions</source>
        <translation>Übertragungen</translation>
    </message>
    <message id="report_state">
        <source>report_state</source>
        <translation>Status</translation>
    </message>
    <message id="report_begin">
        <source>report_begin</source>
        <translation>Beginn</translation>
    </message>
    <message id="report_end">
        <source>report_end</source>
        <translation>Ende</translation>
    </message>
    <message id="report_duration">
        <source>report_duration</source>
        <translation>Dauer</translation>
    </message>
</context>
</TS>
