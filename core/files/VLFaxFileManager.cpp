#include "core/files/VLFaxFileManager.h"

#include "core/files/OBApplicationHelper.h"
#include "core/files/OBUserDefaults.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {

const QLatin1String kOriginale("_orgfile.pdf");
const QLatin1String kProcessed("_processedFaxFile.pdf");
const QLatin1String kCover("_cover.pdf");
const QLatin1String kAppend("_append.pdf");
const QLatin1String kMerge("_merge.pdf");
const QLatin1String kReport("_report.pdf");
const QLatin1String kScanned("_scanned.pdf");

QString inSupportFolder(const QString& name)
{
    const QString folder = OBApplicationHelper::applicationSupportFolder();
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString writeWorkingFile(const QString& name, const QByteArray& data)
{
    const QString path = inSupportFolder(name);
    VLFaxFileManager::writeFileAtomically(path, data);
    return path;
}

// Removes a working file the way the cleanup does: only when it exists and can be deleted
// (its folder is writable); a failed removal is logged.
void removeWorkingFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const QString folder = info.absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return;
    QFile file(path);
    if (!file.remove())
        systemLog(QStringLiteral("Error removing file at path: %1").arg(file.errorString()));
}

void createFolderIfMissing(const QString& folder)
{
    if (QFileInfo::exists(folder))
        return;
    if (!QDir().mkpath(folder))
        systemLog(QStringLiteral("createDirectoryAtURL returned error: %1")
                      .arg(QStringLiteral("The folder \u201c%1\u201d could not be created.")
                               .arg(folder)));
}

} // namespace

QString VLFaxFileManager::filePathForOriginale() { return inSupportFolder(kOriginale); }
QString VLFaxFileManager::filePathForProcessedFaxFile() { return inSupportFolder(kProcessed); }
QString VLFaxFileManager::filePathForFaxCover() { return inSupportFolder(kCover); }
QString VLFaxFileManager::filePathForFaxAppend() { return inSupportFolder(kAppend); }
QString VLFaxFileManager::filePathForFaxMerge() { return inSupportFolder(kMerge); }
QString VLFaxFileManager::filePathForReport() { return inSupportFolder(kReport); }
QString VLFaxFileManager::filePathForScanned() { return inSupportFolder(kScanned); }

QUrl VLFaxFileManager::fileURLForOriginale() { return QUrl::fromLocalFile(filePathForOriginale()); }
QUrl VLFaxFileManager::fileURLForProcessedFaxFile()
{
    return QUrl::fromLocalFile(filePathForProcessedFaxFile());
}
QUrl VLFaxFileManager::fileURLForFaxCover() { return QUrl::fromLocalFile(filePathForFaxCover()); }
QUrl VLFaxFileManager::fileURLForFaxAppend() { return QUrl::fromLocalFile(filePathForFaxAppend()); }
QUrl VLFaxFileManager::fileURLForFaxMerge() { return QUrl::fromLocalFile(filePathForFaxMerge()); }
QUrl VLFaxFileManager::fileURLForScanned() { return QUrl::fromLocalFile(filePathForScanned()); }

QString VLFaxFileManager::writeOriginaleFileForData(const QByteArray& data)
{
    return writeWorkingFile(kOriginale, data);
}
QString VLFaxFileManager::writeProcessedFaxFileForData(const QByteArray& data)
{
    return writeWorkingFile(kProcessed, data);
}
QString VLFaxFileManager::writeFaxCoverFileForData(const QByteArray& data)
{
    return writeWorkingFile(kCover, data);
}
QString VLFaxFileManager::writeFaxAppendFileForData(const QByteArray& data)
{
    return writeWorkingFile(kAppend, data);
}
QString VLFaxFileManager::writeReportFileForData(const QByteArray& data)
{
    return writeWorkingFile(kReport, data);
}

QString VLFaxFileManager::bareFileName(const QString& fileName)
{
    const QString last = fileName.section(QLatin1Char('/'), -1);
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    return last;
}

QString VLFaxFileManager::filePathForTemporarySendFaxFile(const QString& fileName)
{
    return inSupportFolder(bareFileName(fileName));
}

QString VLFaxFileManager::filePathForSendFaxFile(const QString& fileName)
{
    const QString name = bareFileName(fileName);
    QString result;
    const QByteArray bookmark =
        OBUserDefaults::userDefaults().dataForKey(QStringLiteral("faxReportSavePathData"));
    if (!bookmark.isEmpty()) {
        systemLog(QStringLiteral("bookmarkData"));
        const QString folder = SecurityScopedBookmark::resolve(bookmark);
        if (!folder.isEmpty()) {
            systemLog(QStringLiteral("bookmarkFileURL"));
            SecurityScopedBookmark::startAccessingSecurityScopedResource(folder);
            createFolderIfMissing(folder);
            result = folder + QLatin1Char('/') + name;
            SecurityScopedBookmark::stopAccessingSecurityScopedResource(folder);
        }
    }
    if (result.isEmpty()) {
        const QString folder = inSupportFolder(QStringLiteral("Documents"));
        createFolderIfMissing(folder);
        result = folder + QLatin1Char('/') + name;
    }
    return result;
}

QUrl VLFaxFileManager::fileURLForSendFaxFile(const QString& fileName)
{
    return QUrl::fromLocalFile(filePathForSendFaxFile(fileName));
}

void VLFaxFileManager::deleteAllTempFiles()
{
    for (const QLatin1String& name : {kAppend, kCover, kMerge, kOriginale, kProcessed, kReport,
                                      kScanned})
        removeWorkingFile(inSupportFolder(name));
}

void VLFaxFileManager::deleteFaxCoverFile()
{
    removeWorkingFile(inSupportFolder(kCover));
}

bool VLFaxFileManager::writeFileAtomically(const QString& path, const QByteArray& data)
{
    // The application support folder may not be there yet (the store makes it when it opens).
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
