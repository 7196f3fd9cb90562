// The send workflow and its outcome messages.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"
#include "ui_OutcomeNotificationView.h"

#include "app/addressbook/NumberDisplay.h"
#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "app/models/FaxHistoryModel.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/roles/ReportWindowController.h"
#include "app/roles/SendWorkflow.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/InterfaceTexts.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/UserNotices.h"
#include "core/files/VLFaxFileManager.h"
#include "core/send/VLFaxConnection.h"
#include "core/store/Fax.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/notifications/UserNotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

namespace {

// A window-modal alert on the main window: the platform's sheet.
void showSheet(QWidget* window, const QString& message, const QString& informative)
{
    // Created with no standard buttons; the single OK button is then added by hand with the accept
    // role.
    auto* alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                  message, QMessageBox::NoButton, window);
    alert->setObjectName(QStringLiteral("sendSheet"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setInformativeText(informative);
    // Window-modal and opened with open() rather than exec(), so the caller returns at once;
    // WA_DeleteOnClose frees the box once it is dismissed.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

// Drops the auto-repeated presses of keys held down on the watched widget.
class KeyRepeatFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true swallows the repeated press before the button sees it. Key releases and
        // first presses pass on to the default handling.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void AppDelegate::connectSendActions()
{
    // A held key repeats: no shortcut of the window acts on the repeats (a held Ctrl+Return
    // would otherwise send one fax per repeat).
    for (QAction* action : window->findChildren<QAction*>())
        action->setAutoRepeat(false);
    // The default button clicks on every repeat of Return; only a fresh press counts.
    sendBtn->installEventFilter(new KeyRepeatFilter(sendBtn));

    // Every way of sending passes its own sender, and each one goes through the isSending guard at
    // the top of sendFax.
    connect(m_ui->actionSendFax, &QAction::triggered, this,
            [this] { sendFax(m_ui->actionSendFax); });
    connect(m_ui->toolbarItemSend, &QAction::triggered, this,
            [this] { sendFax(m_ui->toolbarItemSend); });
    connect(sendBtn, &QPushButton::clicked, this, [this] { sendFax(sendBtn); });
    // Activating a delivered notification opens the report window on its newest report.
    connect(UserNotificationCenter::defaultUserNotificationCenter(),
            &UserNotificationCenter::didActivateNotification, this,
            [this] { userNotificationCenterDidActivateNotification(); });
}

void AppDelegate::sendFax(QObject* sender)
{
    Q_UNUSED(sender)
    // One send of the working document at a time: every further press while it runs (a
    // double click, a held key, the menu) would fax it again.
    if (isSending())
        return;
    const QPdfDocument* document = pdfView->document();
    // A document that is missing, not yet loaded or has no pages is refused with the
    // empty-document sheet; nothing is sent and receiverNumbers keeps its old value.
    if (!document || document->status() != QPdfDocument::Status::Ready ||
        document->pageCount() < 1) {
        showSheet(window, AppStrings::localized("error_empty_document_title"),
                  AppStrings::localized("error_empty_document"));
        return;
    }
    // The field's tokens are read at the press; an empty field stops here with the empty-number
    // sheet.
    const QVariantList tokens = O_callNumberTextField->objectValue();
    if (tokens.isEmpty()) {
        showSheet(window, AppStrings::localized("error"),
                  AppStrings::localized("error_empty_number"));
        return;
    }
    // Recipients whose number cannot be dialled are named before anything is sent; the user
    // may still send, and the job then fails them by its own rule.
    const QStringList invalid = invalidRecipients(tokens);
    if (!invalid.isEmpty()) {
        auto* sheet = new QMessageBox(QMessageBox::Warning, window->windowTitle(),
                                      AppStrings::localized("recipients_invalid"),
                                      QMessageBox::NoButton, window);
        sheet->setObjectName(QStringLiteral("invalidRecipientsSheet"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setTextFormat(Qt::PlainText);
        sheet->setInformativeText(invalid.join(QLatin1Char('\n')));
        QPushButton* send =
            sheet->addButton(AppStrings::localized("send_anyway"), QMessageBox::AcceptRole);
        QPushButton* cancel =
            sheet->addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
        // Cancel is both the default and the escape button, so Return or Escape on the sheet sends
        // nothing; only a click on send_anyway goes on.
        sheet->setDefaultButton(cancel);
        sheet->setEscapeButton(cancel);
        // The tokens are captured by value at the press, so the fax goes to the recipients the
        // sheet named even if the field changes while the sheet is open.
        connect(sheet, &QMessageBox::buttonClicked, this, [this, send, tokens](QAbstractButton* b) {
            if (b != send)
                return;
            // receiverNumbers has to be set before sendFaxTask, because both openStatus and the
            // request read it.
            receiverNumbers = tokens;
            sendFaxTask();
        });
        sheet->open();
        return;
    }
    receiverNumbers = tokens;
    sendFaxTask();
}

void AppDelegate::sendFaxTask()
{
    // Runs before the workflow starts, so openStatus is not yet sending and shows the "1 of N"
    // progress text.
    openStatus();
    SendWorkflow::Request request;
    // What the window shows at the press: the changes asked for before it (a page move just
    // dropped, say) are written and taken up first.
    settleWorkingDocument();
    // Taken after settleWorkingDocument, so the bytes include the changes that were just written.
    request.document = m_preview->workingDocument()->bytesForSend();
    request.recipients = receiverNumbers;
    request.useCoverSheet = m_coverSheet->isUsed();
    request.coverSubject = m_coverSheet->subject();
    request.documentType = m_preview->documentType();
    request.documentTypeThreshold = m_preview->documentTypeThreshold();
    // The interface items are validated again after the send starts, so items that depend on a
    // running send are updated.
    m_sendWorkflow->send(request);
    validateUserInterfaceItems();
}

QString AppDelegate::currentReceiverPhoneName() const
{
    if (receiverNumbers.isEmpty())
        return QString();
    // Only the first recipient is named. A plain string token is the name itself; a map or hash
    // token is looked up in the phone book by its uniqueID; any other type gives an empty name.
    const QVariant& first = receiverNumbers.constFirst();
    if (first.typeId() == QMetaType::QVariantMap || first.typeId() == QMetaType::QVariantHash) {
        const QVariantList fieldTokens = O_callNumberTextField->objectValue();
        // Prefers the field's current first token and falls back to the stored one when the field
        // is empty.
        const QVariant token = fieldTokens.isEmpty() ? first : fieldTokens.constFirst();
        const QString uniqueID = token.toMap().value(QStringLiteral("uniqueID")).toString();
        const PhoneBookEntryPtr entry = PhoneBook::sharedInstance()->entryForUniqueID(uniqueID);
        // An unknown uniqueID gives an empty name rather than a failure, and the status text then
        // shows no name.
        return entry ? entry->displayString() : QString();
    }
    if (first.typeId() == QMetaType::QString)
        return first.toString();
    return QString();
}

void AppDelegate::openStatus()
{
    hideToolbarContactSearch();
    const QString text = AppStrings::localized("sendFax").arg(currentReceiverPhoneName());
    statusLabel->setText(text);
    // Before a send the label reads "recipient 1 of N" (for three tokens, 1 of 3); while one runs
    // it shows only the plain text.
    updateProgressLabel(
        !isSending() ? UserNotices::recipientProgress(text, 1, int(receiverNumbers.size())) : text);
}

void AppDelegate::closeStatus(QObject* sender)
{
    Q_UNUSED(sender)
    hideToolbarProgess();
    // Puts the progress label back to its resting "receiver" text.
    updateProgressLabel(AppStrings::localized("receiver"));
}

void AppDelegate::connectSendWorkflow()
{
    SendWorkflow* workflow = m_sendWorkflow;
    connect(workflow, &SendWorkflow::progressed, this,
            [this](const QString& title, int recipient, int recipientCount) {
                // Each recipient's turn rewrites the label, for example recipient 2 of 3.
                updateProgressLabel(
                    UserNotices::recipientProgress(title, recipient, recipientCount));
            });
    connect(workflow, &SendWorkflow::recipientSent, this, &AppDelegate::showRecipientSent);
    connect(workflow, &SendWorkflow::recipientFailed, this, &AppDelegate::showRecipientFailed);
    connect(workflow, &SendWorkflow::finished, this, &AppDelegate::showSendFinished);
    // The HTML goes to the report writer, whose reportWritten signal then shows the report and
    // saves the store.
    connect(workflow, &SendWorkflow::reportReady, this,
            [this](const QString& html, Fax* fax) { renderPDFReport(html, fax); });
}

void AppDelegate::changedProgress(double progress, VLFaxProgressState state, const QString& title,
                                  const QString& destinationNumber, const QVariant& errorReason,
                                  const QString& errorReasonTitle, Fax* fax)
{
    // This and sendingAllFaxCompleted pass the connection's callbacks on to the workflow, which
    // answers through the signals connected above.
    m_sendWorkflow->changedProgress(progress, state, title, destinationNumber, errorReason,
                                    errorReasonTitle, fax);
}

void AppDelegate::sendingAllFaxCompleted(VLFaxConnection* connection)
{
    m_sendWorkflow->sendingAllFaxCompleted(connection);
}

void AppDelegate::showRecipientSent(const QString& title, const QString& number, bool quitOnSuccess,
                                    bool quits)
{
    const QString notificationTitle =
        AppStrings::localized("fax_to").arg(NumberDisplay::shown(number));
    statusLabel->setText(title);
    // Progress mode ends with the job's all-done message, not with one recipient's outcome.
    updateProgressLabel(title);
    loadBalance();
    // On a quitting run only the system notification is given, with no bubble. The quit text is
    // used only when quits is set; otherwise the title is repeated.
    if (quitOnSuccess) {
        // The quit text only where the quit follows.
        showNotificationWithTitle(notificationTitle,
                                  quits ? AppStrings::localized("fax_succeeded_quit") : title);
        return;
    }
    showNotificationWithTitle(notificationTitle, title);
    showOutcomeBubble(makeOutcomeView(true, title, notificationTitle));
}

void AppDelegate::showRecipientFailed(const QString& title, const QString& number,
                                      const QString& reasonTitle)
{
    const QString notificationTitle =
        AppStrings::localized("fax_to").arg(NumberDisplay::shown(number));
    showNotificationWithTitle(notificationTitle, title);
    // The cause (a connection failure in words, or the code) under the number.
    const QString body = reasonTitle.isEmpty()
                             ? notificationTitle
                             : notificationTitle + QLatin1Char('\n') + reasonTitle;
    showOutcomeBubble(makeOutcomeView(false, title, body));
    statusLabel->setText(title);
    updateProgressLabel(title);
    // The balance line beside the status keeps to the account: repeating the failure there
    // said it twice, and a service that cannot be reached is said there by the reload.
    loadBalance();
}

void AppDelegate::showSendFinished(const SendWorkflow::Summary& summary)
{
    // The status is closed first, so summary.lastText, when there is one, can overwrite the
    // resting text that closeStatus sets.
    closeStatus(nullptr);
    validateUserInterfaceItems();
    if (summary.summarised) {
        statusLabel->setText(summary.lastText);
        if (!summary.quits)
            // The count is the header; the body names who did not get the fax, if anyone.
            showOutcomeBubble(
                makeOutcomeView(summary.notSent.isEmpty(), summary.count, summary.notSent));
    }
    if (!summary.lastText.isEmpty())
        updateProgressLabel(summary.lastText);
    if (summary.quits) {
        // Quits one second later. The signal is emitted before terminate so that anything
        // listening to it runs first.
        QTimer::singleShot(1000, this, [this] {
            Q_EMIT terminationRequestedAfterSuccess();
            terminate();
        });
    }
}

void AppDelegate::reportCouldNotBeSaved(const Fax* fax)
{
    const QString text = AppStrings::localized("report_not_saved");
    // A null fax logs and shows an empty number instead of failing.
    const QString number = fax ? fax->number() : QString();
    systemLog(QStringLiteral("The report of the fax to %1 could not be saved").arg(number));
    statusLabel->setText(text);
    updateProgressLabel(text);
    showOutcomeBubble(makeOutcomeView(
        false, text, AppStrings::localized("fax_to").arg(NumberDisplay::shown(number))));
}

void AppDelegate::showNotificationWithTitle(const QString& title, const QString& text)
{
    UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(title, text);
}

void AppDelegate::userNotificationCenterDidActivateNotification()
{
    m_reportWindow->showNewest();
}

QWidget* AppDelegate::makeOutcomeView(bool sent, const QString& title, const QString& body)
{
    // A fresh view is built on each call, and the matching member is pointed at the newest one.
    auto* view = new QWidget;
    Ui::OutcomeNotificationView form;
    form.setupUi(view);
    InterfaceTexts::apply(view, QStringLiteral("OutcomeNotificationView"));
    view->setObjectName(sent ? QStringLiteral("sendNotificationView")
                             : QStringLiteral("failedNotificationView"));
    const QStyle* style = QApplication::style();
    const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, view);
    const QIcon icon = style->standardIcon(
        sent ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning, nullptr, view);
    // The icon is sized from the style's message-box metric and drawn at the device pixel ratio,
    // so it stays sharp on high-density screens.
    form.outcomeIcon->setPixmap(icon.pixmap(QSize(iconSize, iconSize), view->devicePixelRatioF()));
    form.failedHeader->setText(title);
    form.failedBody->setText(body);
    // The body line is hidden when it is empty, for example for a summary in which every recipient
    // got the fax.
    form.failedBody->setVisible(!body.isEmpty());
    form.showReportButton->setText(AppStrings::localized("show_report"));
    view->setAccessibleName(title);
    QPushButton* button = form.showReportButton;
    // The button leads to showSendReport, which dismisses this popup before showing the newest
    // report.
    connect(button, &QPushButton::clicked, this, [this, button] { showSendReport(button); });
    view->adjustSize();
    if (sent)
        sendNotificationView = view;
    else
        failedNotificationView = view;
    return view;
}

void AppDelegate::showOutcomeBubble(QWidget* contentView)
{
    // Views that are missing count as zero width or an empty frame.
    const qreal thumbnailsWidth = collectionView ? collectionView->frameGeometry().width() : 0;
    const QRect pageFrame = pdfView ? pdfView->frameGeometry() : QRect();
    // The height counts up from the bottom of the window's content.
    QWidget* central = window->centralWidget();
    const int contentBottom =
        central ? central->mapTo(window, QPoint(0, central->height())).y() : window->height();
    // The anchor sits near the page's right edge. With 150 px of thumbnails, a 600×800 page frame
    // and a content bottom at 900, the point is (715, 85).
    const QPointF point(thumbnailsWidth + pageFrame.width() - 35,
                        contentBottom - (pageFrame.height() + 15));
    auto* bubble = new PopupBubble(contentView, point, window, 10, 5.0);
    bubble->setObjectName(QStringLiteral("outcomeBubble"));
    presentPopup(bubble);
}
