#include "core/files/VLFaxFileManager.h"

#include "core/files/OBApplicationHelper.h"
#include "core/files/OBUserDefaults.h"
#include "platform/PrivateFiles.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QLatin1String kOriginale("_orgfile.pdf");
const QLatin1String kProcessed("_processedFaxFile.pdf");
const QLatin1String kCover("_cover.pdf");
const QLatin1String kAppend("_append.pdf");
const QLatin1String kMerge("_merge.pdf");
const QLatin1String kReport("_report.pdf");
const QLatin1String kReportJoin("_reportjoin.pdf");
const QLatin1String kScanned("_scanned.pdf");

QString inSupportFolder(const QString& name)
{
    const QString folder = OBApplicationHelper::applicationSupportFolder();
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString writeWorkingFile(const QString& name, const QByteArray& data,
                         VLFaxFileManager::WriteFailure* failure)
{
    const QString path = inSupportFolder(name);
    QString error;
    if (!VLFaxFileManager::writeFileAtomically(path, data, failure, &error))
        systemLog(QStringLiteral("Error writing %1: %2").arg(path, error));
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

// The name a write fills beside its target before renaming it onto the target: the target's
// name and six letters or digits.
const QString kTemporarySuffix = QStringLiteral("\\.[A-Za-z0-9]{6}$");

// Removes the files in `folder` whose names match `pattern`; failures are logged.
void removeMatching(const QString& folder, const QRegularExpression& pattern, bool ownOnly = false)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!pattern.match(entry.fileName()).hasMatch())
            continue;
        if (ownOnly && entry.ownerId() != ::getuid())
            continue;
        QFile file(entry.filePath());
        if (!file.remove())
            systemLog(QStringLiteral("Error removing file at path: %1").arg(file.errorString()));
    }
}

void createFolderIfMissing(const QString& folder)
{
    // "Documents" of the application support folder is Ormelind's own and private; a folder
    // the user chose is made as the user makes folders.
    const QFileInfo info(folder);
    if (VLFaxFileManager::isPrivatePlace(folder + QStringLiteral("/x"))) {
        if ((info.exists() && !info.isDir()) || PrivateFiles::makeFolder(folder))
            return;
    } else if (info.exists() || QDir().mkpath(folder)) {
        return;
    }
    systemLog(
        QStringLiteral("createDirectoryAtURL returned error: %1")
            .arg(QStringLiteral("The folder \u201c%1\u201d could not be created.").arg(folder)));
}

} // namespace

QString VLFaxFileManager::filePathForOriginale()
{
    return inSupportFolder(kOriginale);
}
QString VLFaxFileManager::filePathForProcessedFaxFile()
{
    return inSupportFolder(kProcessed);
}
QString VLFaxFileManager::filePathForFaxCover()
{
    return inSupportFolder(kCover);
}
QString VLFaxFileManager::filePathForFaxAppend()
{
    return inSupportFolder(kAppend);
}
QString VLFaxFileManager::filePathForFaxMerge()
{
    return inSupportFolder(kMerge);
}
QString VLFaxFileManager::filePathForReport()
{
    return inSupportFolder(kReport);
}
QString VLFaxFileManager::filePathForReportJoin()
{
    return inSupportFolder(kReportJoin);
}
QString VLFaxFileManager::filePathForScanned()
{
    return inSupportFolder(kScanned);
}

QUrl VLFaxFileManager::fileURLForOriginale()
{
    return QUrl::fromLocalFile(filePathForOriginale());
}
QUrl VLFaxFileManager::fileURLForProcessedFaxFile()
{
    return QUrl::fromLocalFile(filePathForProcessedFaxFile());
}
QUrl VLFaxFileManager::fileURLForFaxCover()
{
    return QUrl::fromLocalFile(filePathForFaxCover());
}
QUrl VLFaxFileManager::fileURLForFaxAppend()
{
    return QUrl::fromLocalFile(filePathForFaxAppend());
}
QUrl VLFaxFileManager::fileURLForFaxMerge()
{
    return QUrl::fromLocalFile(filePathForFaxMerge());
}
QUrl VLFaxFileManager::fileURLForScanned()
{
    return QUrl::fromLocalFile(filePathForScanned());
}

QString VLFaxFileManager::writeOriginaleFileForData(const QByteArray& data, WriteFailure* failure)
{
    return writeWorkingFile(kOriginale, data, failure);
}
QString VLFaxFileManager::writeProcessedFaxFileForData(const QByteArray& data,
                                                       WriteFailure* failure)
{
    return writeWorkingFile(kProcessed, data, failure);
}
QString VLFaxFileManager::writeFaxCoverFileForData(const QByteArray& data, WriteFailure* failure)
{
    return writeWorkingFile(kCover, data, failure);
}
QString VLFaxFileManager::writeFaxAppendFileForData(const QByteArray& data, WriteFailure* failure)
{
    return writeWorkingFile(kAppend, data, failure);
}
QString VLFaxFileManager::writeReportFileForData(const QByteArray& data, WriteFailure* failure)
{
    return writeWorkingFile(kReport, data, failure);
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
        const QString folder = SecurityScopedBookmark::resolve(bookmark);
        if (!folder.isEmpty()) {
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

namespace {

// The folders where report files are written: the report folder of the bookmark when it
// resolves, and "Documents" of the application support folder. Nothing is logged or made.
QStringList reportFolders()
{
    QStringList folders;
    const QByteArray bookmark =
        OBUserDefaults::userDefaults().dataForKey(QStringLiteral("faxReportSavePathData"));
    if (!bookmark.isEmpty()) {
        const QString folder = SecurityScopedBookmark::resolve(bookmark);
        if (!folder.isEmpty())
            folders.append(folder);
    }
    folders.append(inSupportFolder(QStringLiteral("Documents")));
    return folders;
}

} // namespace

QString VLFaxFileManager::uniqueSendFaxFileName(const QString& fileName,
                                                const std::function<bool(const QString&)>& isTaken)
{
    const QString name = bareFileName(fileName);
    if (name.isEmpty())
        return name;
    const QStringList folders = reportFolders();
    const auto taken = [&](const QString& candidate) {
        if (QFileInfo::exists(filePathForTemporarySendFaxFile(candidate)))
            return true;
        for (const QString& folder : folders) {
            if (QFileInfo::exists(QDir(folder).filePath(candidate)))
                return true;
        }
        return isTaken && isTaken(candidate);
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    // The bound only keeps a folder of a million faxes of one second from holding the send up.
    for (int suffix = 2; taken(candidate) && suffix < 1000000; ++suffix)
        candidate = QStringLiteral("%1-%2%3").arg(stem).arg(suffix).arg(extension);
    return candidate;
}

QUrl VLFaxFileManager::fileURLForSendFaxFile(const QString& fileName)
{
    return QUrl::fromLocalFile(filePathForSendFaxFile(fileName));
}

void VLFaxFileManager::deleteAllTempFiles()
{
    for (const QLatin1String& name :
         {kAppend, kCover, kMerge, kOriginale, kProcessed, kReport, kScanned})
        removeWorkingFile(inSupportFolder(name));
}

void VLFaxFileManager::deleteFaxCoverFile()
{
    removeWorkingFile(inSupportFolder(kCover));
}

VLFaxFileManager::WriteFailure VLFaxFileManager::writeFailureForError(int code)
{
    return code == ENOSPC || code == EDQUOT ? WriteFailure::DiskFull : WriteFailure::Other;
}

namespace {

bool writeFailed(VLFaxFileManager::WriteFailure* failure, QString* error, int code,
                 const QString& description, const QString& path, qint64 needed)
{
    VLFaxFileManager::WriteFailure kind = VLFaxFileManager::writeFailureForError(code);
    // Without an error number, a disk that has no room for the bytes tells why.
    if (code == 0 && kind != VLFaxFileManager::WriteFailure::DiskFull) {
        const QStorageInfo storage(QFileInfo(path).absolutePath());
        if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed)
            kind = VLFaxFileManager::WriteFailure::DiskFull;
    }
    if (failure)
        *failure = kind;
    if (error)
        *error = description;
    return false;
}

} // namespace

bool VLFaxFileManager::isPrivatePlace(const QString& path)
{
    const QString support = OBApplicationHelper::applicationSupportFolder();
    if (support.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    return absolute.startsWith(QDir::cleanPath(QDir(support).absolutePath()) + QLatin1Char('/'));
}

void VLFaxFileManager::restrictWhenPrivate(QFileDevice& file, const QString& path)
{
    if (isPrivatePlace(path))
        PrivateFiles::restrict(file);
}

bool VLFaxFileManager::writeFileAtomically(const QString& path, const QByteArray& data,
                                           WriteFailure* failure, QString* error)
{
    if (failure)
        *failure = WriteFailure::None;
    // The application support folder may not be there yet (the store makes it when it opens).
    const QString folder = QFileInfo(path).absolutePath();
    if (isPrivatePlace(path))
        PrivateFiles::makeFolder(folder);
    else
        QDir().mkpath(folder);
    QSaveFile file(path);
    errno = 0;
    // The data is written in one piece: Qt's buffer would only copy a large document once more.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return writeFailed(failure, error, errno, file.errorString(), path, data.size());
    // Before the first byte: a file that replaces another takes that one's mode otherwise.
    restrictWhenPrivate(file, path);
    // A write that fails must be seen here: Qt 6.4's commit() does not notice it and renames
    // the short file onto the target.
    if (file.write(data) != data.size() || !file.flush()) {
        const int code = errno;
        const QString description = file.errorString();
        file.cancelWriting();
        return writeFailed(failure, error, code, description, path, data.size());
    }
    if (!file.commit())
        return writeFailed(failure, error, errno, file.errorString(), path, data.size());
    return true;
}

bool VLFaxFileManager::replaceFile(const QString& source, const QString& destination,
                                   WriteFailure* failure, QString* error)
{
    if (failure)
        *failure = WriteFailure::None;
    // rename() puts the new file in the old one's place in one step; removing the old one
    // first would leave no file at all to a kill in between.
    if (::rename(QFile::encodeName(source).constData(),
                 QFile::encodeName(destination).constData()) == 0) {
        // The source was written privately in the application support folder.
        if (isPrivatePlace(destination))
            PrivateFiles::restrict(destination);
        else
            PrivateFiles::giveUsualMode(destination);
        return true;
    }
    const int code = errno;
    if (code != EXDEV) {
        if (failure)
            *failure = writeFailureForError(code);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (failure)
            *failure = WriteFailure::Other;
        if (error)
            *error = in.errorString();
        return false;
    }
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (failure)
            *failure = WriteFailure::Other;
        if (error)
            *error = in.errorString();
        return false;
    }
    in.close();
    if (!writeFileAtomically(destination, content, failure, error))
        return false;
    if (!QFile::remove(source))
        systemLog(QStringLiteral("Error removing file at path: %1").arg(source));
    return true;
}

void VLFaxFileManager::removeLeftoverTemporaryFiles()
{
    // "_merge.pdf" exists only between a join and the move of its result.
    removeWorkingFile(inSupportFolder(kMerge));
    removeWorkingFile(inSupportFolder(kReportJoin));
    const QString workingFiles = QStringLiteral("^(_orgfile|_processedFaxFile|_cover|_append|"
                                                "_merge|_report|_reportjoin|_scanned)\\.pdf") +
                                 kTemporarySuffix;
    // Kept copies and report files: named by send date and number.
    const QString sentFiles =
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}-.*\\.pdf") + kTemporarySuffix;
    const QString support = OBApplicationHelper::applicationSupportFolder();
    if (!support.isEmpty()) {
        removeMatching(support, QRegularExpression(workingFiles + QLatin1Char('|') + sentFiles));
    }
    for (const QString& folder : reportFolders())
        removeMatching(folder, QRegularExpression(sentFiles));
    removeMatching(QDir::tempPath(),
                   QRegularExpression(QStringLiteral("^ormelind-fax-[A-Za-z0-9]{6}\\.spool$")),
                   true);
}
