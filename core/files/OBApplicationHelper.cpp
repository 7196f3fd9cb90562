/*
 * Derives the application's private data folder from the first generic data location joined with
 * the bundle name, and makes it on request through PrivateFiles.
 */
#include "core/files/OBApplicationHelper.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QStandardPaths>

QString OBApplicationHelper::applicationBundleName()
{
    return QStringLiteral("Ormelind");
}

QString OBApplicationHelper::applicationSupportFolder()
{
    // With the first location "/home/u/.local/share" the result is
    // "/home/u/.local/share/Ormelind"; cleanPath drops doubled slashes.
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (folders.isEmpty() || folders.first().isEmpty())
        return {};
    return QDir::cleanPath(folders.first() + QLatin1Char('/') + applicationBundleName());
}

bool OBApplicationHelper::makeApplicationSupportFolder()
{
    const QString folder = applicationSupportFolder();
    // No folder is made when the system names no location.
    return !folder.isEmpty() && PrivateFiles::makeFolder(folder);
}
