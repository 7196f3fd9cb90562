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
    <message id="error_connection">
        <source>error_connection</source>
        <translation>The connection to the fax service broke off before it answered</translation>
    </message>
    <message id="error_certificate_untrusted">
        <source>error_certificate_untrusted</source>
        <translation>The fax service's certificate is not trusted</translation>
    </message>
    <message id="error_host_not_found">
        <source>error_host_not_found</source>
        <translation>The fax service's server was not found</translation>
    </message>
    <message id="error_connection_refused">
        <source>error_connection_refused</source>
        <translation>The fax service's server refused the connection</translation>
    </message>
    <message id="error_timed_out">
        <source>error_timed_out</source>
        <translation>The fax service did not answer in time</translation>
    </message>
    <message id="fax_sent_not_recorded">
        <source>fax_sent_not_recorded</source>
        <translation>Fax sent, but the history could not be saved (is the disk full?)</translation>
    </message>
    <message id="report_title">
        <source>report_title</source>
        <translation>Fax report</translation>
    </message>
    <message id="report_to">
        <source>report_to</source>
        <translation>To</translation>
    </message>
    <message id="report_from">
        <source>report_from</source>
        <translation>From</translation>
    </message>
    <message id="report_pages">
        <source>report_pages</source>
        <translation>Pages</translation>
    </message>
    <message id="report_date">
        <source>report_date</source>
        <translation>Date</translation>
    </message>
    <message id="report_time">
        <source>report_time</source>
        <translation>Time</translation>
    </message>
    <message id="report_transmissions">
        <source>report_transmissions</source>
        <translation>Transmissions</translation>
    </message>
    <message id="report_state">
        <source>report_state</source>
        <translation>State</translation>
    </message>
    <message id="report_begin">
        <source>report_begin</source>
        <translation>Begin</translation>
    </message>
    <message id="report_end">
        <source>report_end</source>
        <translation>End</translation>
    </message>
    <message id="report_duration">
        <source>report_duration</source>
        <translation>Duration</translation>
    </message>
</context>
</TS>
