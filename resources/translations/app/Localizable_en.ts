<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="phone">
        <source>phone</source>
        <translation>phone</translation>
    </message>
    <message id="error_empty_document_title">
        <source>error_empty_document_title</source>
        <translation>No document</translation>
    </message>
    <message id="error_empty_document">
        <source>error_empty_document</source>
        <translation>Open or drop a document to fax first.</translation>
    </message>
    <message id="error_empty_number">
        <source>error_empty_number</source>
        <translation>Enter at least one recipient.</translation>
    </message>
    <message id="sendFax">
        <source>sendFax</source>
        <translation>Sending fax to %1</translation>
    </message>
    <message id="receiver">
        <source>receiver</source>
        <translation>Recipient</translation>
    </message>
    <message id="fax_to">
        <source>fax_to</source>
        <translation>Fax to %1</translation>
    </message>
    <message id="fax_succeeded_quit">
        <source>fax_succeeded_quit</source>
        <translation>Fax sent. Ormelind quits now.</translation>
    </message>
    <message id="show_report">
        <source>show_report</source>
        <translation>Show Report</translation>
    </message>
    <message id="reports">
        <source>reports</source>
        <translation>Reports</translation>
    </message>
    <message id="report">
        <source>report</source>
        <translation>Report</translation>
    </message>
    <message id="report_open">
        <source>report_open</source>
        <translation>Open</translation>
    </message>
    <message id="report_reveal">
        <source>report_reveal</source>
        <translation>Show in File Manager</translation>
    </message>
    <message id="report_export">
        <source>report_export</source>
        <translation>Export…</translation>
    </message>
    <message id="report_delete">
        <source>report_delete</source>
        <translation>Delete</translation>
    </message>
    <message id="search_report">
        <source>search_report</source>
        <translation>Search number or date</translation>
    </message>
    <message id="report_column_date">
        <source>report_column_date</source>
        <translation>Date</translation>
    </message>
    <message id="report_column_number">
        <source>report_column_number</source>
        <translation>Number</translation>
    </message>
    <message id="report_column_pages">
        <source>report_column_pages</source>
        <translation>Pages</translation>
    </message>
    <message id="current_balance">
        <source>Current balance</source>
        <translation>Current balance</translation>
    </message>
    <message id="error">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="error_auth">
        <source>The account name or the password is wrong. Check both and try again.</source>
        <translation>The account name or the password is wrong. Check both and try again.</translation>
    </message>
    <message id="error_no_faxuri">
        <source>This account has no fax line. Add a fax line to the account to send faxes.</source>
        <translation>This account has no fax line. Add a fax line to the account to send faxes.</translation>
    </message>
    <message id="service_installed">
        <source>Faxing from the print dialog is set up.</source>
        <translation>Faxing from the print dialog is set up.</translation>
    </message>
    <message id="service_not_installed">
        <source>Faxing from the print dialog is not set up.</source>
        <translation>Faxing from the print dialog is not set up.</translation>
    </message>
    <message id="help_use_system">
        <source>Once it is set up, any program can send a document as a fax: print it and choose Ormelind in the print dialog.</source>
        <translation>Once it is set up, any program can send a document as a fax: print it and choose Ormelind in the print dialog.</translation>
    </message>
    <message id="Install">
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message id="Uninstall">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="error_keychain_store">
        <source>The password could not be saved: the keyring is locked or not available. Unlock the keyring and close this window again; the password stays in the field until then.</source>
        <translation>The password could not be saved: the keyring is locked or not available. Unlock the keyring and close this window again; the password stays in the field until then.</translation>
    </message>
    <message id="error_keychain_read">
        <source>The password could not be read: the keyring is locked or not available. Unlock the keyring and open the preferences again, or enter the password.</source>
        <translation>The password could not be read: the keyring is locked or not available. Unlock the keyring and open the preferences again, or enter the password.</translation>
    </message>
</context>
</TS>
