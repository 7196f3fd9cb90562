<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>phone</translation>
    </message>
    <message id="help_newfax">
        <source>Drop a PDF on the page view, add one with “Add PDF”, or print to Ormelind from any program. Then choose the recipients and send.</source>
        <translation>Drop a PDF on the page view, add one with “Add PDF”, or print to Ormelind from any program. Then choose the recipients and send.</translation>
    </message>
    <message id="plugin_error_header">
        <source>The document could not be read.</source>
        <translation>The document could not be read.</translation>
    </message>
    <message id="plugin_error_body">
        <source>The file is missing, cannot be read, or is not a document. If it came from the print dialog, the print plug-in may need to be set up again: “Refresh” opens the plug-in package.</source>
        <translation>The file is missing, cannot be read, or is not a document. If it came from the print dialog, the print plug-in may need to be set up again: “Refresh” opens the plug-in package.</translation>
    </message>
    <message id="refresh">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="page">
        <source>page</source>
        <translation>page</translation>
    </message>
    <message id="pages">
        <source>pages</source>
        <translation>pages</translation>
    </message>
    <message id="pages_left_blank">
        <source>Could not be rendered in time, left blank: page %1. A fax of this rendering would not be complete.</source>
        <translation>Could not be rendered in time, left blank: page %1. A fax of this rendering would not be complete.</translation>
    </message>
</context>
</TS>
