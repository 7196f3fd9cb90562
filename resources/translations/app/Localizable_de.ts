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
    <message id="error">
        <source>error</source>
        <translation>Fehler</translation>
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
</context>
</TS>
