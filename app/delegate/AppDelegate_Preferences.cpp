// The doors to the preferences window.
#include "app/delegate/AppDelegate.h"

#include "ui_MainWindow.h"

#include "app/windows/MWPreferencesController.h"
#include "core/files/VLFaxFileManager.h"

#include <QFileInfo>

void AppDelegate::connectPreferencesActions()
{
    // The menu command and the toolbar item are wired with the other start-up actions; the
    // menu command gets the desktop's shortcut for preferences, where it has one.
    if (m_ui->actionPreferences->shortcut().isEmpty())
        m_ui->actionPreferences->setShortcut(QKeySequence::Preferences);
}

MWPreferencesController* AppDelegate::preferencesController()
{
    MWPreferencesController* controller = MWPreferencesController::sharedController();
    if (!m_preferencesWired) {
        m_preferencesWired = true;
        controller->setMainWindow(window);
        connect(controller, &MWPreferencesController::accountSetUpEnded, this,
                [this, controller] { accountSetUpDidEnd(controller); });
    }
    return controller;
}

void AppDelegate::addManualPreferences(QObject* sender)
{
    Q_UNUSED(sender)
    preferencesController()->addPreferences();
}

void AppDelegate::accountSetUpDidEnd(QObject* sender)
{
    if (!documentPath().isEmpty() && QFileInfo::exists(VLFaxFileManager::filePathForOriginale())) {
        showMainWindow();
        processSFFForData(QByteArray());
        loadBalance();
        return;
    }
    openFaxWindow(sender);
}

void AppDelegate::openPreferences(QObject* sender)
{
    Q_UNUSED(sender)
    preferencesController()->openPreferenceWindow();
}
