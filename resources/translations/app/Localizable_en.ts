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
    <message id="page_move_failed_header">
        <source>The pages could not be moved.</source>
        <translation>The pages could not be moved.</translation>
    </message>
    <message id="page_move_failed_body">
        <source>The working document could not be put in the new order, so the fax would still go out in the old one. The pages stay where they were.</source>
        <translation>The working document could not be put in the new order, so the fax would still go out in the old one. The pages stay where they were.</translation>
    </message>
    <message id="pages_left_blank_time_limit">
        <source>Took too long to render, left blank: page %1.</source>
        <translation>Took too long to render, left blank: page %1.</translation>
    </message>
    <message id="pages_left_blank_unusable_size">
        <source>Of a size that cannot be rendered, left blank: page %1.</source>
        <translation>Of a size that cannot be rendered, left blank: page %1.</translation>
    </message>
    <message id="pages_left_blank_unreadable">
        <source>Could not be read, left blank: page %1.</source>
        <translation>Could not be read, left blank: page %1.</translation>
    </message>
    <message id="pages_left_blank_incomplete">
        <source>A fax of this rendering would not be complete.</source>
        <translation>A fax of this rendering would not be complete.</translation>
    </message>
    <message id="current_balance">
        <source>Current balance</source>
        <translation>Current balance</translation>
    </message>
    <message id="fax_unavailable">
        <source>Fax service unavailable</source>
        <translation>Fax service unavailable</translation>
    </message>
    <message id="0X0">
        <source>Your balance</source>
        <translation>Your balance</translation>
    </message>
    <message id="0X0_detail">
        <source>The balance of your Calnivo account, VAT included. It is brought up to date whenever you open a new fax and after every fax you send.</source>
        <translation>The balance of your Calnivo account, VAT included. It is brought up to date whenever you open a new fax and after every fax you send.</translation>
    </message>
    <message id="Could not save changes while quitting. Quit anyway?">
        <source>Could not save changes while quitting. Quit anyway?</source>
        <translation>Could not save changes while quitting. Quit anyway?</translation>
    </message>
    <message id="Quitting now will lose any changes you have made since the last successful save">
        <source>Quitting now will lose any changes you have made since the last successful save</source>
        <translation>Quitting now will lose any changes you have made since the last successful save</translation>
    </message>
    <message id="Quit anyway">
        <source>Quit anyway</source>
        <translation>Quit anyway</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="recipients">
        <source>Recipients</source>
        <translation>Recipients</translation>
    </message>
    <message id="sending">
        <source>Sending</source>
        <translation>Sending</translation>
    </message>
    <message id="MainWindow.menuFile">
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message id="MainWindow.menuEdit">
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message id="MainWindow.menuFax">
        <source>Fa&amp;x</source>
        <translation>Fa&amp;x</translation>
    </message>
    <message id="MainWindow.menuView">
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message id="MainWindow.menuWindow">
        <source>&amp;Window</source>
        <translation>&amp;Window</translation>
    </message>
    <message id="MainWindow.menuHelp">
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="MainWindow.mainToolBar">
        <source>Toolbar</source>
        <translation>Toolbar</translation>
    </message>
    <message id="MainWindow.actionNewFax">
        <source>&amp;New Fax</source>
        <translation>&amp;New Fax</translation>
    </message>
    <message id="MainWindow.actionAddPDF">
        <source>&amp;Add PDF…</source>
        <translation>&amp;Add PDF…</translation>
    </message>
    <message id="MainWindow.actionCloseWindow">
        <source>&amp;Close Window</source>
        <translation>&amp;Close Window</translation>
    </message>
    <message id="MainWindow.actionQuit">
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message id="MainWindow.actionDeletePage">
        <source>&amp;Delete Page</source>
        <translation>&amp;Delete Page</translation>
    </message>
    <message id="MainWindow.actionPreferences">
        <source>&amp;Preferences…</source>
        <translation>&amp;Preferences…</translation>
    </message>
    <message id="MainWindow.actionSendFax">
        <source>&amp;Send Fax</source>
        <translation>&amp;Send Fax</translation>
    </message>
    <message id="MainWindow.actionCoverSheet">
        <source>&amp;Cover Sheet…</source>
        <translation>&amp;Cover Sheet…</translation>
    </message>
    <message id="MainWindow.actionDocumentTypeText">
        <source>Document Type &amp;Text</source>
        <translation>Document Type &amp;Text</translation>
    </message>
    <message id="MainWindow.actionDocumentTypeMixed">
        <source>Document Type &amp;Mixed</source>
        <translation>Document Type &amp;Mixed</translation>
    </message>
    <message id="MainWindow.actionThreshold">
        <source>T&amp;hreshold…</source>
        <translation>T&amp;hreshold…</translation>
    </message>
    <message id="MainWindow.actionToolbarLabels">
        <source>Show Toolbar &amp;Labels</source>
        <translation>Show Toolbar &amp;Labels</translation>
    </message>
    <message id="MainWindow.actionMainWindow">
        <source>&amp;Fax Window</source>
        <translation>&amp;Fax Window</translation>
    </message>
    <message id="MainWindow.actionReports">
        <source>&amp;Reports</source>
        <translation>&amp;Reports</translation>
    </message>
    <message id="MainWindow.actionGuide">
        <source>Ormelind &amp;Help</source>
        <translation>Ormelind &amp;Help</translation>
    </message>
    <message id="MainWindow.toolbarItemNewFax">
        <source>New Fax</source>
        <translation>New Fax</translation>
    </message>
    <message id="MainWindow.toolbarItemAddPage">
        <source>Add PDF</source>
        <translation>Add PDF</translation>
    </message>
    <message id="MainWindow.toolbarItemDeletePage">
        <source>Delete Page</source>
        <translation>Delete Page</translation>
    </message>
    <message id="MainWindow.toolbarItemDocumentType">
        <source>Document Type</source>
        <translation>Document Type</translation>
    </message>
    <message id="MainWindow.toolbarItemThreshold">
        <source>Threshold</source>
        <translation>Threshold</translation>
    </message>
    <message id="MainWindow.toolbarItemSend">
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message id="MainWindow.toolbarItemReports">
        <source>Reports</source>
        <translation>Reports</translation>
    </message>
    <message id="MainWindow.toolbarItemCoverSheet">
        <source>Cover Sheet</source>
        <translation>Cover Sheet</translation>
    </message>
    <message id="MainWindow.toolbarItemPreferences">
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message id="MainWindow.sendBtn">
        <source>Send</source>
        <translation>Send</translation>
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
    <message id="clipboard">
        <source>Clipboard:</source>
        <translation>Clipboard:</translation>
    </message>
    <message id="search_results">
        <source>Search results</source>
        <translation>Search results</translation>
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
    <message id="report_failed">
        <source>report_failed</source>
        <translation>Failed</translation>
    </message>
    <message id="write_error_header">
        <source>The document could not be saved.</source>
        <translation>The document could not be saved.</translation>
    </message>
    <message id="write_error_disk_full">
        <source>The disk is full. Make room on it and try again; the document is as it was before this step.</source>
        <translation>The disk is full. Make room on it and try again; the document is as it was before this step.</translation>
    </message>
    <message id="write_error_other">
        <source>The file could not be written. The document is as it was before this step.</source>
        <translation>The file could not be written. The document is as it was before this step.</translation>
    </message>
    <message id="quit_password_unsaved">
        <source>The password you entered could not be saved in the keyring and will be lost. Quit anyway?</source>
        <translation>The password you entered could not be saved in the keyring and will be lost. Quit anyway?</translation>
    </message>
    <message id="recipient_invalid">
        <source>“%1” is not a fax number: it cannot be dialled.</source>
        <translation>“%1” is not a fax number: it cannot be dialled.</translation>
    </message>
    <message id="recipients_invalid">
        <source>These recipients have no fax number that can be dialled; sending to them will fail:</source>
        <translation>These recipients have no fax number that can be dialled; sending to them will fail:</translation>
    </message>
    <message id="send_anyway">
        <source>Send anyway</source>
        <translation>Send anyway</translation>
    </message>
    <message id="fax_sent_count">
        <source>fax_sent_count</source>
        <translation>%1 of %2 faxes sent.</translation>
    </message>
    <message id="fax_not_sent_to">
        <source>fax_not_sent_to</source>
        <translation>Not sent to: %1</translation>
    </message>
    <message id="report_not_saved">
        <source>report_not_saved</source>
        <translation>The report could not be saved (is the disk full?)</translation>
    </message>
</context>
</TS>
