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
    <message id="document_unreadable_body">
        <source>“%1” could not be opened: %2.</source>
        <translation>“%1” could not be opened: %2.</translation>
    </message>
    <message id="ok">
        <source>OK</source>
        <translation>OK</translation>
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
    <message id="report_delete_question">
        <source>report_delete_question</source>
        <translation>Delete the report of the fax to %1?</translation>
    </message>
    <message id="report_delete_detail">
        <source>report_delete_detail</source>
        <translation>The report file and the kept copy of the faxed pages are removed. This cannot be undone.</translation>
    </message>
    <message id="number_with_name">
        <source>number_with_name</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="add_pdf_title">
        <source>add_pdf_title</source>
        <translation>Add a PDF to the Fax</translation>
    </message>
    <message id="search_report">
        <source>search_report</source>
        <translation>Search number, name or date</translation>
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
    <message id="quit_while_sending">
        <source>A fax is being sent. Quit anyway?</source>
        <translation>A fax is being sent. Quit anyway?</translation>
    </message>
    <message id="quit_while_sending_detail">
        <source>A fax that has reached the service is sent all the same; its outcome is told when Ormelind next starts.</source>
        <translation>A fax that has reached the service is sent all the same; its outcome is told when Ormelind next starts.</translation>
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
    <message id="CoverSheetEditor.editorTitle">
        <source>Fax</source>
        <translation>Fax</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverToLabel">
        <source>&amp;To:</source>
        <translation>&amp;To:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverTo.accessibleName">
        <source>To</source>
        <translation>To</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverFromLabel">
        <source>&amp;From:</source>
        <translation>&amp;From:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverFrom.accessibleName">
        <source>From</source>
        <translation>From</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverSubjectLabel">
        <source>&amp;Subject:</source>
        <translation>&amp;Subject:</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverSubject.accessibleName">
        <source>Subject</source>
        <translation>Subject</translation>
    </message>
    <message id="CoverSheetEditor.tmpCoverTextView.accessibleName">
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message id="CoverSheetPage.coverTitle">
        <source>Fax</source>
        <translation>Fax</translation>
    </message>
    <message id="CoverSheetPage.coverToLabel">
        <source>To:</source>
        <translation>To:</translation>
    </message>
    <message id="CoverSheetPage.coverFromLabel">
        <source>From:</source>
        <translation>From:</translation>
    </message>
    <message id="CoverSheetPage.coverSubjectLabel">
        <source>Subject:</source>
        <translation>Subject:</translation>
    </message>
    <message id="CoverSheetPage.coverDateLabel">
        <source>Date:</source>
        <translation>Date:</translation>
    </message>
    <message id="CoverWindow.CoverWindow.windowTitle">
        <source>Cover Sheet</source>
        <translation>Cover Sheet</translation>
    </message>
    <message id="CoverWindow.coverZoomLabel">
        <source>&amp;Zoom:</source>
        <translation>&amp;Zoom:</translation>
    </message>
    <message id="CoverWindow.coverZoomPopup.accessibleName">
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message id="CoverWindow.useCoverSheet">
        <source>&amp;Use cover sheet</source>
        <translation>&amp;Use cover sheet</translation>
    </message>
    <message id="CoverWindow.coverOKButton">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="MainWindow.collectionView.accessibleName">
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
    <message id="MainWindow.pdfView.accessibleName">
        <source>Fax preview</source>
        <translation>Fax preview</translation>
    </message>
    <message id="MainWindow.sffProgressIndicator.accessibleName">
        <source>Rendering</source>
        <translation>Rendering</translation>
    </message>
    <message id="MainWindow.statusPagesLabel.accessibleDescription">
        <source>Page count</source>
        <translation>Page count</translation>
    </message>
    <message id="MainWindow.faxStatusLabel.accessibleDescription">
        <source>Balance</source>
        <translation>Balance</translation>
    </message>
    <message id="MainWindow.statusHelp.accessibleName">
        <source>Help on the balance</source>
        <translation>Help on the balance</translation>
    </message>
    <message id="MainWindow.statusHelp.toolTip">
        <source>Help on the balance</source>
        <translation>Help on the balance</translation>
    </message>
    <message id="Preferences.Preferences.windowTitle">
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message id="Preferences.generalView.accessibleName">
        <source>General</source>
        <translation>General</translation>
    </message>
    <message id="Preferences.accountBox">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="Preferences.userNameCaption">
        <source>Account &amp;name:</source>
        <translation>Account &amp;name:</translation>
    </message>
    <message id="Preferences.userName.accessibleName">
        <source>Account name</source>
        <translation>Account name</translation>
    </message>
    <message id="Preferences.accountHelpButton.toolTip">
        <source>Help on the account</source>
        <translation>Help on the account</translation>
    </message>
    <message id="Preferences.accountHelpButton.accessibleName">
        <source>Help on the account</source>
        <translation>Help on the account</translation>
    </message>
    <message id="Preferences.passwordCaption">
        <source>&amp;Password:</source>
        <translation>&amp;Password:</translation>
    </message>
    <message id="Preferences.password.accessibleName">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="Preferences.keychainStatusLabel.accessibleName">
        <source>Keyring status</source>
        <translation>Keyring status</translation>
    </message>
    <message id="Preferences.balanceProgressIndicator.accessibleName">
        <source>Loading the balance</source>
        <translation>Loading the balance</translation>
    </message>
    <message id="Preferences.balanceLabel.accessibleDescription">
        <source>Balance</source>
        <translation>Balance</translation>
    </message>
    <message id="Preferences.faxLineCaption">
        <source>&amp;Fax line:</source>
        <translation>&amp;Fax line:</translation>
    </message>
    <message id="Preferences.faxLinesPopup.accessibleName">
        <source>Sending fax line</source>
        <translation>Sending fax line</translation>
    </message>
    <message id="Preferences.faxLineHelpButton.toolTip">
        <source>Help on the fax line</source>
        <translation>Help on the fax line</translation>
    </message>
    <message id="Preferences.faxLineHelpButton.accessibleName">
        <source>Help on the fax line</source>
        <translation>Help on the fax line</translation>
    </message>
    <message id="Preferences.pageHeaderBox">
        <source>Page header</source>
        <translation>Page header</translation>
    </message>
    <message id="Preferences.faxIDCaption">
        <source>Fax &amp;ID:</source>
        <translation>Fax &amp;ID:</translation>
    </message>
    <message id="Preferences.faxID.accessibleName">
        <source>Fax ID</source>
        <translation>Fax ID</translation>
    </message>
    <message id="Preferences.pageHeaderHelpButton.toolTip">
        <source>Help on the page header</source>
        <translation>Help on the page header</translation>
    </message>
    <message id="Preferences.pageHeaderHelpButton.accessibleName">
        <source>Help on the page header</source>
        <translation>Help on the page header</translation>
    </message>
    <message id="Preferences.faxHeaderCaption">
        <source>&amp;Header line:</source>
        <translation>&amp;Header line:</translation>
    </message>
    <message id="Preferences.faxHeader.accessibleName">
        <source>Header line</source>
        <translation>Header line</translation>
    </message>
    <message id="Preferences.afterSendingBox">
        <source>After sending</source>
        <translation>After sending</translation>
    </message>
    <message id="Preferences.quitOnSuccess">
        <source>&amp;Quit when the fax was sent</source>
        <translation>&amp;Quit when the fax was sent</translation>
    </message>
    <message id="Preferences.saveSendDocument">
        <source>Add the &amp;sent pages to the report</source>
        <translation>Add the &amp;sent pages to the report</translation>
    </message>
    <message id="Preferences.systemPreferenceView.accessibleName">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="Preferences.reportBox">
        <source>Report folder</source>
        <translation>Report folder</translation>
    </message>
    <message id="Preferences.reportPathTextField.accessibleName">
        <source>Report folder</source>
        <translation>Report folder</translation>
    </message>
    <message id="Preferences.reportPathButton">
        <source>&amp;Choose…</source>
        <translation>&amp;Choose…</translation>
    </message>
    <message id="Preferences.reportPathButton.accessibleName">
        <source>Choose the report folder</source>
        <translation>Choose the report folder</translation>
    </message>
    <message id="Preferences.reportHelpButton.toolTip">
        <source>Help on the report folder</source>
        <translation>Help on the report folder</translation>
    </message>
    <message id="Preferences.reportHelpButton.accessibleName">
        <source>Help on the report folder</source>
        <translation>Help on the report folder</translation>
    </message>
    <message id="Preferences.workflowBox">
        <source>Print dialog</source>
        <translation>Print dialog</translation>
    </message>
    <message id="Preferences.workflowHelpButton.toolTip">
        <source>Help on printing to a fax</source>
        <translation>Help on printing to a fax</translation>
    </message>
    <message id="Preferences.workflowHelpButton.accessibleName">
        <source>Help on printing to a fax</source>
        <translation>Help on printing to a fax</translation>
    </message>
    <message id="Preferences.paneToolbar">
        <source>Panes</source>
        <translation>Panes</translation>
    </message>
    <message id="Preferences.GlobalToolbarItemIdentifier">
        <source>General</source>
        <translation>General</translation>
    </message>
    <message id="Preferences.GlobalToolbarItemIdentifier.toolTip">
        <source>Account, fax line and page header</source>
        <translation>Account, fax line and page header</translation>
    </message>
    <message id="Preferences.SystemToolbarItemIdentifier">
        <source>System</source>
        <translation>System</translation>
    </message>
    <message id="Preferences.SystemToolbarItemIdentifier.toolTip">
        <source>Report folder and print dialog</source>
        <translation>Report folder and print dialog</translation>
    </message>
    <message id="ThresholdPopover.ThresholdPopover.accessibleName">
        <source>Threshold</source>
        <translation>Threshold</translation>
    </message>
    <message id="ThresholdPopover.thresholdTitle">
        <source>Threshold</source>
        <translation>Threshold</translation>
    </message>
    <message id="ThresholdPopover.thresholdControl.accessibleName">
        <source>Threshold</source>
        <translation>Threshold</translation>
    </message>
    <message id="ThresholdPopover.lighterLabel">
        <source>Lighter</source>
        <translation>Lighter</translation>
    </message>
    <message id="ThresholdPopover.darkerLabel">
        <source>Darker</source>
        <translation>Darker</translation>
    </message>
    <message id="document_empty">
        <source>The file is empty: there are no pages to show or send.</source>
        <translation>The file is empty: there are no pages to show or send.</translation>
    </message>
    <message id="document_not_pdf">
        <source>The file is not a PDF document: there are no pages to show or send.</source>
        <translation>The file is not a PDF document: there are no pages to show or send.</translation>
    </message>
    <message id="document_no_pages">
        <source>The PDF document has no pages that can be shown or sent.</source>
        <translation>The PDF document has no pages that can be shown or sent.</translation>
    </message>
    <message id="open_no_program">
        <source>No program on this computer opens “%1”.</source>
        <translation>No program on this computer opens “%1”.</translation>
    </message>
    <message id="open_no_program_file_detail">
        <source>Install a program for this kind of file, or open the file from your file manager.</source>
        <translation>Install a program for this kind of file, or open the file from your file manager.</translation>
    </message>
    <message id="open_no_program_link_detail">
        <source>Install a web browser, or copy the address into one.</source>
        <translation>Install a web browser, or copy the address into one.</translation>
    </message>
    <message id="recipient_of">
        <source>recipient %1 of %2</source>
        <translation>recipient %1 of %2</translation>
    </message>
    <message id="export_done">
        <source>The report was exported to “%1”.</source>
        <translation>The report was exported to “%1”.</translation>
    </message>
    <message id="export_failed">
        <source>The report could not be exported to “%1”.</source>
        <translation>The report could not be exported to “%1”.</translation>
    </message>
    <message id="export_failed_detail">
        <source>The report file is missing, or the folder cannot be written to.</source>
        <translation>The report file is missing, or the folder cannot be written to.</translation>
    </message>
    <message id="print_problem_no_client">
        <source>CUPS's %1 was not found: the printing system (cups-client) is not installed.</source>
        <translation>CUPS's %1 was not found: the printing system (cups-client) is not installed.</translation>
    </message>
    <message id="print_problem_cups_down">
        <source>The printing system (CUPS) does not run.</source>
        <translation>The printing system (CUPS) does not run.</translation>
    </message>
    <message id="print_problem_no_backend">
        <source>CUPS lacks Ormelind's backend: install Ormelind's Debian package to print to Ormelind.</source>
        <translation>CUPS lacks Ormelind's backend: install Ormelind's Debian package to print to Ormelind.</translation>
    </message>
    <message id="print_problem_not_authorised">
        <source>Changing printers needs an administrator's authorisation, which was not given.</source>
        <translation>Changing printers needs an administrator's authorisation, which was not given.</translation>
    </message>
    <message id="print_problem_no_rights">
        <source>Changing printers needs printer administration rights (group lpadmin); Install asks for them.</source>
        <translation>Changing printers needs printer administration rights (group lpadmin); Install asks for them.</translation>
    </message>
    <message id="print_problem_refused">
        <source>CUPS refused the change.</source>
        <translation>CUPS refused the change.</translation>
    </message>
    <message id="print_problem_refused_detail">
        <source>CUPS refused the change: %1</source>
        <translation>CUPS refused the change: %1</translation>
    </message>
    <message id="print_problem_no_ppd">
        <source>The print queue's description ormelind.ppd is missing from Ormelind's resource folder.</source>
        <translation>The print queue's description ormelind.ppd is missing from Ormelind's resource folder.</translation>
    </message>
    <message id="MainWindow.toolbarItemReceiverPlaceholder">
        <source>To</source>
        <translation>To</translation>
    </message>
    <message id="MainWindow.toolbarItemProgressLabel">
        <source>Progress</source>
        <translation>Progress</translation>
    </message>
</context>
</TS>
