// The main window's toolbar, progress mode, menu validation, saving and quitting.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/base/AppStrings.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TokenSearchField.h"
#include "core/store/VLManagedObjectContext.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPdfDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QWidgetAction>

void AppDelegate::toogleToolbarLabels(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (toolbar->toolButtonStyle() == Qt::ToolButtonIconOnly) {
        defaults.setObject(true, QStringLiteral("showExtendedToolbar"));
        defaults.synchronize();
        if (item)
            item->setChecked(true);
        toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    } else {
        defaults.setObject(false, QStringLiteral("showExtendedToolbar"));
        defaults.synchronize();
        if (item)
            item->setChecked(false);
        toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

void AppDelegate::hideToolbarContactSearch()
{
    progressLabelView->setMinimumSize(160, 32);
    progressStatus->setRange(0, 0);
    const QList<QAction*> items = toolbar->actions();
    if (items.size() > 5) {
        toolbar->insertAction(items.at(5), progressLabelItem);
        toolbar->removeAction(items.at(5));
    }
    progressLabelView->setMinimumSize(360, 32);
    const QList<QAction*> now = toolbar->actions();
    for (int index : {0, 1, 8, 9}) {
        if (index < now.size())
            now.at(index)->setEnabled(false);
    }
    ++m_progressModeDepth;
}

void AppDelegate::hideToolbarProgess()
{
    progressStatus->setRange(0, 1);
    const QList<QAction*> items = toolbar->actions();
    if (items.size() > 5 && items.at(5)->objectName() == QLatin1String("toolbarItemProgressLabel")) {
        toolbar->insertAction(items.at(5), m_receiverItem);
        toolbar->removeAction(items.at(5));
    }
    const QList<QAction*> now = toolbar->actions();
    for (int index : {0, 1, 8, 9}) {
        if (index < now.size())
            now.at(index)->setEnabled(true);
    }
    m_progressModeDepth = 0;
}

bool AppDelegate::isInProgressMode() const
{
    const QList<QAction*> items = toolbar->actions();
    return items.size() > 5 && items.at(5) == progressLabelItem;
}

void AppDelegate::updateProgressLabel(const QString& text)
{
    progressLabelText->setText(text);
}

void AppDelegate::validateUserInterfaceItems()
{
    QPdfDocument* document = pdfView->document();
    const bool hasDocument = document && document->status() == QPdfDocument::Status::Ready;
    const int pages = hasDocument ? document->pageCount() : 0;
    // Without a document "delete page" stays allowed; the action then does nothing.
    const bool canDelete = !hasDocument || pages >= 2;
    const bool canSend = hasDocument && !O_callNumberTextField->objectValue().isEmpty();
    deletePageMenuItem->setEnabled(canDelete);
    m_ui->toolbarItemDeletePage->setEnabled(canDelete);
    sendFaxMenuItem->setEnabled(canSend);
    m_ui->toolbarItemSend->setEnabled(canSend);
    sendBtn->setEnabled(canSend);
}

void AppDelegate::windowWillClose(QWidget* closing)
{
    if (closing != window)
        return;
    if (popup && popup->isVisible()) {
        popup->close();
        popup.clear();
    }
    sendFaxMenuItem->setEnabled(false);
    pdfView->setDocument(nullptr);
}

void AppDelegate::windowDidResignKey(QWidget* resigning)
{
    if (resigning && resigning == popup.data())
        popup->hide();
}

void AppDelegate::saveAction(QObject* sender)
{
    Q_UNUSED(sender)
    VLManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    VLError error;
    if (!context->save(&error)) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), error.localizedDescription);
    }
}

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
    QMessageBox question(QMessageBox::Warning, QCoreApplication::applicationName(),
                         AppStrings::localized("Could not save changes while quitting. Quit anyway?"));
    question.setInformativeText(AppStrings::localized(
        "Quitting now will lose any changes you have made since the last successful save"));
    QPushButton* quit = question.addButton(AppStrings::localized("Quit anyway"), QMessageBox::AcceptRole);
    question.addButton(AppStrings::localized("Cancel"), QMessageBox::RejectRole);
    question.setWindowModality(Qt::ApplicationModal);
    question.exec();
    return question.clickedButton() == quit ? TerminateNow : TerminateCancel;
}

void AppDelegate::terminate()
{
    if (applicationShouldTerminate() == TerminateNow)
        QCoreApplication::quit();
}

void AppDelegate::showStatusHelp(QObject* sender)
{
    Q_UNUSED(sender)
}

void AppDelegate::openGuide(QObject* sender)
{
    Q_UNUSED(sender)
}
