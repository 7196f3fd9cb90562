// The doors to the preferences window.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectPreferencesActions()
{
}

void AppDelegate::addManualPreferences(QObject* sender)
{
    Q_UNUSED(sender)
}

void AppDelegate::openPreferences(QObject* sender)
{
    Q_UNUSED(sender)
}
