<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="successfully">
        <source>successfully</source>
        <translation>Sent successfully</translation>
    </message>
    <message id="failed">
        <source>failed</source>
        <translation>Failed</translation>
    </message>
    <message id="error_auth">
        <source>error_auth</source>
        <translation>Authentication failed: please check your user name and password</translation>
    </message>
    <message id="error">
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message id="fax_trasmit_queued">
        <source>fax_trasmit_queued</source>
        <translation>Fax queued</translation>
    </message>
    <message id="fax_trasmit_data">
        <source>fax_trasmit_data</source>
        <translation>Sending fax</translation>
    </message>
    <message id="fax_succeeded">
        <source>fax_succeeded</source>
        <translation>Fax sent</translation>
    </message>
    <message id="fax_failed">
        <source>fax_failed</source>
        <translation>Fax failed</translation>
    </message>
</context>
</TS>
