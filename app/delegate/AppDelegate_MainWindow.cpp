// The main window's toolbar, progress mode, menu validation, saving and quitting.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/base/AppStrings.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/PopupBubble.h"
#include "app/views/TokenSearchField.h"
#include "app/windows/MWPreferencesController.h"
#include "app/windows/UserNotices.h"
#include "app/windows/VPNHelpController.h"
#include "core/render/VLPDFGenerator.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QWidgetAction>

// Flips the titles from their current visibility, not from the sender's check state. The new value
// is stored under showExtendedToolbar and synchronized before the toolbar changes. A sender that
// is no QAction still toggles, only without a check mark to update.
void AppDelegate::toogleToolbarLabels(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!toolbarTitlesVisible()) {
        defaults.setObject(true, QStringLiteral("showExtendedToolbar"));
        defaults.synchronize();
        if (item)
            item->setChecked(true);
        setToolbarTitlesVisible(true);
    } else {
        defaults.setObject(false, QStringLiteral("showExtendedToolbar"));
        defaults.synchronize();
        if (item)
            item->setChecked(false);
        setToolbarTitlesVisible(false);
    }
}

namespace {
// The items that a send must not be interrupted by: new fax, add page, cover sheet,
// preferences.
constexpr int kItemsLockedWhileSending[] = {0, 1, 8, 9};
// Toolbar position of the receiver item, which progress mode swaps for the progress label and
// back.
constexpr int kReceiverIndex = 5;

// An index past the toolbar's end is skipped. A toolbar of 3 items has only indices 0 and 1
// changed.
void setLockedItemsEnabled(QToolBar* toolbar, bool enabled)
{
    const QList<QAction*> items = toolbar->actions();
    for (int index : kItemsLockedWhileSending) {
        if (index < items.size())
            items.at(index)->setEnabled(enabled);
    }
}
} // namespace

// Enters progress mode. The label view is first pinned to 160×32, then left free to grow from 360
// wide at 32 high. With five or fewer items the label is appended instead. With exactly 5 items it
// lands at index 5, so isInProgressMode reports true; with 3 items it lands at index 3 and reports
// false.
void AppDelegate::hideToolbarContactSearch()
{
    progressLabelView->setMinimumSize(160, 32);
    progressLabelView->setMaximumSize(160, 32);
    progressStatus->setRange(0, 0); // indeterminate: the spinner runs
    // The item at 5 gives way to the progress label; entering again replaces the label by
    // itself, so the toolbar never holds it twice and leaving once restores the field.
    const QList<QAction*> items = toolbar->actions();
    if (items.size() > kReceiverIndex) {
        QAction* current = items.at(kReceiverIndex);
        if (current != progressLabelItem) {
            toolbar->insertAction(current, progressLabelItem);
            toolbar->removeAction(current);
        }
    } else {
        toolbar->addAction(progressLabelItem);
    }
    progressLabelView->setMaximumSize(QWIDGETSIZE_MAX, 32);
    progressLabelView->setMinimumSize(360, 32);
    setLockedItemsEnabled(toolbar, false);
}

// Leaving matches the label at index 5 by object name and puts m_receiverItem back in its place. A
// toolbar whose item at 5 is anything else is left as it is, apart from the spinner and the locked
// items.
void AppDelegate::hideToolbarProgess()
{
    progressStatus->setRange(0, 1); // determinate and empty: the spinner stops
    const QList<QAction*> items = toolbar->actions();
    if (items.size() > kReceiverIndex &&
        items.at(kReceiverIndex)->objectName() == QLatin1String("toolbarItemProgressLabel")) {
        QAction* label = items.at(kReceiverIndex);
        toolbar->insertAction(label, m_receiverItem);
        toolbar->removeAction(label);
    }
    setLockedItemsEnabled(toolbar, true);
}

// Progress mode is read from the toolbar itself, with no flag of its own: only the label at index
// 5 counts.
bool AppDelegate::isInProgressMode() const
{
    const QList<QAction*> items = toolbar->actions();
    return items.size() > 5 && items.at(5) == progressLabelItem;
}

void AppDelegate::updateProgressLabel(const QString& text)
{
    progressLabelText->setText(text);
}

// A document counts only once its status is Ready, so one still loading disables everything here.
// For example, a ready 3-page document with an empty number field enables delete but disables send
// in the menu, the toolbar and the button alike.
void AppDelegate::validateUserInterfaceItems()
{
    QPdfDocument* document = pdfView->document();
    const bool hasDocument = document && document->status() == QPdfDocument::Status::Ready;
    const int pages = hasDocument ? document->pageCount() : 0;
    // The last page stays: a fax has at least one. Without pages there is nothing to delete.
    const bool canDelete = hasDocument && pages >= 2;
    // Nothing sends again while a send runs.
    const bool canSend =
        hasDocument && !O_callNumberTextField->objectValue().isEmpty() && !isSending();
    deletePageMenuItem->setEnabled(canDelete);
    m_ui->toolbarItemDeletePage->setEnabled(canDelete);
    sendFaxMenuItem->setEnabled(canSend);
    m_ui->toolbarItemSend->setEnabled(canSend);
    sendBtn->setEnabled(canSend);
}

// Only the main window's own closing is handled. Once the view's document is detached, a later
// validateUserInterfaceItems finds no document.
void AppDelegate::windowWillClose(QWidget* closing)
{
    if (closing != window)
        return;
    rememberMainWindowGeometry();
    dismissPopup();
    sendFaxMenuItem->setEnabled(false);
    pdfView->setDocument(nullptr);
}

// Connected for each bubble in presentPopup. Any PopupBubble losing key status hides whatever
// bubble popup holds now, and other windows are ignored.
void AppDelegate::windowDidResignKey(QWidget* resigning)
{
    // Ordered out, not closed: `popup` still holds it.
    if (popup && qobject_cast<PopupBubble*>(resigning))
        popup->hide();
}

// Without a context nothing is saved. Success is silent, and a failure is shown in a box with no
// parent window.
void AppDelegate::saveAction(QObject* sender)
{
    Q_UNUSED(sender)
    VLManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    VLError error;
    if (!context->save(&error)) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                              error.localizedDescription);
    }
}

// The program quits at once when there is no context, nothing changed, or the save succeeds.
// Otherwise the error is shown first, then an application-modal question. Only "Quit anyway" gives
// TerminateNow; any other way of closing it cancels.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    VLManagedObjectContext* context = managedObjectContext();
    if (!context)
        return TerminateNow;
    if (!context->hasChanges())
        return TerminateNow;
    VLError error;
    if (context->save(&error))
        return TerminateNow;
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), error.localizedDescription);
    QMessageBox question(
        QMessageBox::Warning, QCoreApplication::applicationName(),
        AppStrings::localized("Could not save changes while quitting. Quit anyway?"));
    question.setInformativeText(AppStrings::localized(
        "Quitting now will lose any changes you have made since the last successful save"));
    QPushButton* quit =
        question.addButton(AppStrings::localized("Quit anyway"), QMessageBox::AcceptRole);
    question.addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
    question.setWindowModality(Qt::ApplicationModal);
    question.exec();
    return question.clickedButton() == quit ? TerminateNow : TerminateCancel;
}

// While sending, this returns at once. Quitting can then only happen later, from the sheet's own
// button.
void AppDelegate::terminate()
{
    // Quitting would leave the transmission unfollowed until the next start: asked first.
    if (isSending()) {
        askToQuitWhileSending();
        return;
    }
    if (applicationShouldTerminate() == TerminateNow)
        quitNow();
}

// The signal is emitted first, so its connected slots run before the event loop is told to exit.
void AppDelegate::quitNow()
{
    Q_EMIT willTerminate();
    QCoreApplication::quit();
}

// An open sheet is brought forward rather than a second one made. Cancel is both default and
// escape button, so Return or Esc never quits. The sheet deletes itself when closed.
void AppDelegate::askToQuitWhileSending()
{
    showMainWindow();
    if (m_quitWhileSendingSheet) {
        m_quitWhileSendingSheet->raise();
        m_quitWhileSendingSheet->activateWindow();
        return;
    }
    auto* sheet =
        new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                        AppStrings::localized("quit_while_sending"), QMessageBox::NoButton, window);
    sheet->setObjectName(QStringLiteral("quitWhileSendingSheet"));
    sheet->setInformativeText(AppStrings::localized("quit_while_sending_detail"));
    QPushButton* quit =
        sheet->addButton(AppStrings::localized("Quit anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        sheet->addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Even "Quit anyway" still passes through applicationShouldTerminate, so a failed save can
    // still stop the quit. Cancel only closes the sheet.
    connect(sheet, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton* button) {
        if (button == quit && applicationShouldTerminate() == TerminateNow)
            quitNow();
    });
    m_quitWhileSendingSheet = sheet;
    sheet->open();
}

// At most one bubble is shown; the previous one is dismissed first. A null bubble just clears the
// slot.
void AppDelegate::presentPopup(PopupBubble* bubble)
{
    dismissPopup();
    popup = bubble;
    if (!bubble)
        return;
    connect(bubble, &PopupBubble::didResignKey, this,
            [this, bubble] { windowDidResignKey(bubble); });
    bubble->makeKeyAndOrderFront();
}

// The slot is emptied before hiding, so nothing reached from here finds the old bubble. Deletion
// waits for the event loop, so a bubble whose own signal led here is not destroyed under it.
void AppDelegate::dismissPopup()
{
    QWidget* shown = popup.data();
    popup.clear();
    if (!shown)
        return;
    shown->hide();
    shown->deleteLater();
}

void AppDelegate::showStatusHelp(QObject* sender)
{
    // The tag's low 32 bits as "0x%x", upper-cased as a whole: tag 31 is "0X1F".
    const quint32 tag = sender ? sender->property("tag").toUInt() : 0;
    const QString key = QString::asprintf("0x%x", tag).toUpper();
    const QString detailKey = key + QStringLiteral("_detail");

    // The controller is made the bubble's child below, so it is deleted together with the bubble.
    auto* controller = new VPNHelpController;

    // The point is the button's centre in the status window's top-level coordinates. Without a
    // widget sender or a status window it stays at (0,0), and the bubble has no parent.
    QPointF point;
    QWidget* parentWindow = statusWindow ? statusWindow->window() : nullptr;
    if (auto* button = qobject_cast<QWidget*>(sender); button && parentWindow)
        point = button->mapTo(parentWindow, QPointF(button->width() / 2.0, button->height() / 2.0));

    auto* bubble = new PopupBubble(controller->view(), point, parentWindow, 1, 5.0);
    controller->setParent(bubble);
    controller->textLabel->setText(
        QStringLiteral("%1\n\n%2")
            .arg(AppStrings::localized(key), AppStrings::localized(detailKey)));
    presentPopup(bubble);
}

// An invalid guide URL opens nothing and says nothing.
void AppDelegate::openGuide(QObject* sender)
{
    Q_UNUSED(sender)
    // The help page whose topics the preferences' help buttons open.
    const QUrl url = MWPreferencesController::guideURL();
    if (url.isValid())
        UserNotices::openOrSay(url, window);
}
