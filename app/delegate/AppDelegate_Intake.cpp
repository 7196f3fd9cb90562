// Document intake and the fax-look preview.
#include "app/delegate/AppDelegate.h"

void AppDelegate::connectIntakeActions()
{
}

void AppDelegate::openFaxWindow(QObject* sender)
{
    Q_UNUSED(sender)
    hideToolbarProgess();
    loadBalance();
}

void AppDelegate::processSFFForData(const QByteArray& data)
{
    Q_UNUSED(data)
}

void AppDelegate::handleCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    Q_UNUSED(arguments)
    Q_UNUSED(workingDirectory)
}
