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
</context>
</TS>
