/*
 * Finds the resource folder. A non-empty environment override wins; otherwise a relative path
 * fixed at build time is joined to the executable's folder, and the result is cleaned.
 */
#include "platform/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ResourceFolder {

QString path()
{
    const QString overridden = qEnvironmentVariable("ORMELIND_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);

    QString executableDir = QCoreApplication::applicationDirPath();
    // Before a QCoreApplication exists, applicationDirPath gives nothing, so the executable's
    // folder is taken from /proc/self/exe, dropping its last path section.
    if (executableDir.isEmpty()) // no application object yet
        executableDir = QFileInfo(QStringLiteral("/proc/self/exe"))
                            .canonicalFilePath()
                            .section(QLatin1Char('/'), 0, -2);
    return QDir::cleanPath(executableDir + QLatin1Char('/') +
                           QLatin1String(ORMELIND_RESOURCE_RELPATH));
}

} // namespace ResourceFolder
