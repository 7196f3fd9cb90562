// The send workflow and its outcome messages.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"
#include "ui_OutcomeNotificationView.h"

#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "app/models/FaxHistoryModel.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TWPDFCollectionView.h"
#include "app/views/TokenSearchField.h"
#include "core/files/VLFaxFileManager.h"
#include "core/send/VLFaxConnection.h"
#include "platform/UserDefaults.h"
#include "platform/notifications/UserNotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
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
    auto* alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                  message, QMessageBox::NoButton, window);
    alert->setObjectName(QStringLiteral("sendSheet"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setInformativeText(informative);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace

void AppDelegate::connectSendActions()
{
    connect(m_ui->actionSendFax, &QAction::triggered, this,
            [this] { sendFax(m_ui->actionSendFax); });
    connect(m_ui->toolbarItemSend, &QAction::triggered, this,
            [this] { sendFax(m_ui->toolbarItemSend); });
    connect(sendBtn, &QPushButton::clicked, this, [this] { sendFax(sendBtn); });
    connect(UserNotificationCenter::defaultUserNotificationCenter(),
            &UserNotificationCenter::didActivateNotification, this,
            [this] { userNotificationCenterDidActivateNotification(); });
}

void AppDelegate::sendFax(QObject* sender)
{
    Q_UNUSED(sender)
    const QPdfDocument* document = pdfView->document();
    if (!document || document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1) {
        showSheet(window, AppStrings::localized("error_empty_document_title"),
                  AppStrings::localized("error_empty_document"));
        return;
    }
    const QVariantList tokens = O_callNumberTextField->objectValue();
    if (tokens.isEmpty()) {
        showSheet(window, AppStrings::localized("error"), AppStrings::localized("error_empty_number"));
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
        QPushButton* cancel = sheet->addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
        sheet->setDefaultButton(cancel);
        sheet->setEscapeButton(cancel);
        connect(sheet, &QMessageBox::buttonClicked, this, [this, send, tokens](QAbstractButton* b) {
            if (b != send)
                return;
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
    openStatus();
    if (m_sendsInProgress++ == 0) {
        m_successQuitPending = false;
        m_sendHadFailure = false;
    }

    auto* job = new VLFaxConnection;
    job->setDelegate(this);
    job->setDocumentType(_documentType);
    job->setDocumentTypeThreshold(_documentTypeThreshold);
    job->setUseCoverSheet(useCoverSheet && useCoverSheet->isChecked());
    job->setCoverSubject(coverSubject ? coverSubject->toPlainText() : QString());

    QByteArray document;
    QFile original(VLFaxFileManager::filePathForOriginale());
    if (original.open(QIODevice::ReadOnly))
        document = original.readAll();
    // The job renders off the main thread and deletes itself once it has reported all-done.
    job->startSendingFaxForPDFData(document, receiverNumbers);
}

QString AppDelegate::currentReceiverPhoneName() const
{
    if (receiverNumbers.isEmpty())
        return QString();
    const QVariant& first = receiverNumbers.constFirst();
    if (first.typeId() == QMetaType::QVariantMap || first.typeId() == QMetaType::QVariantHash) {
        const QVariantList fieldTokens = O_callNumberTextField->objectValue();
        const QVariant token = fieldTokens.isEmpty() ? first : fieldTokens.constFirst();
        const QString uniqueID = token.toMap().value(QStringLiteral("uniqueID")).toString();
        const PhoneBookEntryPtr entry = PhoneBook::sharedInstance()->entryForUniqueID(uniqueID);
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
    updateProgressLabel(text);
}

void AppDelegate::closeStatus(QObject* sender)
{
    Q_UNUSED(sender)
    hideToolbarProgess();
    updateProgressLabel(AppStrings::localized("receiver"));
}

void AppDelegate::changedProgress(double progress, VLFaxProgressState state, const QString& title,
                                  const QString& destinationNumber, const QVariant& errorReason,
                                  const QString& errorReasonTitle, Fax* fax)
{
    Q_UNUSED(progress)
    Q_UNUSED(errorReason)
    Q_UNUSED(errorReasonTitle)
    Q_UNUSED(fax)
    const QString notificationTitle = AppStrings::localized("fax_to").arg(destinationNumber);
    switch (state) {
    case VLFaxProgressStateQueued:
    case VLFaxProgressStateSending:
        updateProgressLabel(title);
        break;
    case VLFaxProgressStateSent: {
        statusLabel->setText(title);
        // Progress mode ends with the job's all-done message, not with one recipient's outcome.
        if (m_sendsInProgress == 0)
            closeStatus(nullptr);
        updateProgressLabel(title);
        m_lastOutcomeTitle = title;
        loadBalance();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        if (defaults.hasObjectForKey(QStringLiteral("quitOnSuccess"))
            && defaults.boolForKey(QStringLiteral("quitOnSuccess"))) {
            showNotificationWithTitle(notificationTitle, AppStrings::localized("fax_succeeded_quit"));
            m_successQuitPending = true;
            break;
        }
        showNotificationWithTitle(notificationTitle, title);
        showOutcomeBubble(makeOutcomeView(true, title, destinationNumber));
        break;
    }
    case VLFaxProgressStateFailed:
        if (m_sendsInProgress == 0)
            closeStatus(nullptr);
        m_sendHadFailure = true;
        showNotificationWithTitle(notificationTitle, title);
        showOutcomeBubble(makeOutcomeView(false, title, destinationNumber));
        statusLabel->setText(title);
        updateProgressLabel(title);
        faxStatusLabel->setText(title);
        m_lastOutcomeTitle = title;
        break;
    }
}

void AppDelegate::sendingAllFaxCompleted(VLFaxConnection* connection)
{
    Q_UNUSED(connection)
    // A send started while another ran keeps progress mode on until both are done.
    if (m_sendsInProgress > 0 && --m_sendsInProgress > 0)
        return;
    closeStatus(nullptr);
    if (!m_lastOutcomeTitle.isEmpty())
        updateProgressLabel(m_lastOutcomeTitle);
    m_lastOutcomeTitle.clear();
    // "quitOnSuccess" quits once every recipient has been handled, and only when none failed:
    // a failure stays on screen for the user to see.
    if (m_successQuitPending && !m_sendHadFailure) {
        QTimer::singleShot(1000, this, [this] {
            Q_EMIT terminationRequestedAfterSuccess();
            terminate();
        });
    }
    m_successQuitPending = false;
}

void AppDelegate::showNotificationWithTitle(const QString& title, const QString& text)
{
    UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(title, text);
}

void AppDelegate::userNotificationCenterDidActivateNotification()
{
    loadReportWindow();
    if (faxArrayController->rowCount() > 0)
        reportTableView->selectRow(0);
    showReportWindow(nullptr);
}

QWidget* AppDelegate::makeOutcomeView(bool sent, const QString& title, const QString& destinationNumber)
{
    auto* view = new QWidget;
    Ui::OutcomeNotificationView form;
    form.setupUi(view);
    view->setObjectName(sent ? QStringLiteral("sendNotificationView")
                             : QStringLiteral("failedNotificationView"));
    const QStyle* style = QApplication::style();
    const int iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, view);
    const QIcon icon = style->standardIcon(sent ? QStyle::SP_DialogApplyButton
                                                : QStyle::SP_MessageBoxWarning,
                                           nullptr, view);
    form.outcomeIcon->setPixmap(icon.pixmap(QSize(iconSize, iconSize), view->devicePixelRatioF()));
    form.failedHeader->setText(title);
    form.failedBody->setText(AppStrings::localized("fax_to").arg(destinationNumber));
    form.showReportButton->setText(AppStrings::localized("show_report"));
    view->setAccessibleName(title);
    QPushButton* button = form.showReportButton;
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
    const qreal thumbnailsWidth = collectionView ? collectionView->frameGeometry().width() : 0;
    const QRect pageFrame = pdfView ? pdfView->frameGeometry() : QRect();
    const QPointF point(thumbnailsWidth + pageFrame.width() - 35, pageFrame.height() + 15);
    if (popup) {
        popup->hide();
        popup->deleteLater();
    }
    auto* bubble = new PopupBubble(contentView, point, window, 10, 5.0);
    bubble->setObjectName(QStringLiteral("outcomeBubble"));
    connect(bubble, &PopupBubble::didResignKey, this, [this, bubble] { windowDidResignKey(bubble); });
    popup = bubble;
    bubble->makeKeyAndOrderFront();
}
