/*
 * Writes a folder's absolute, cleaned path into a compact JSON record tagged with a type and a
 * version, and reads it back. Reading checks the tag, the version, that the path is absolute and
 * that the path still exists. Starting access always reports success and stopping it does nothing,
 * so callers can pair the two calls without any grant being made.
 */
#include "platform/SecurityScopedBookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kBookmarkVersion = 1;
const QLatin1String kTypeKey("type");
const QLatin1String kTypeValue("ormelind-folder-bookmark");
} // namespace

namespace SecurityScopedBookmark {

QByteArray bookmarkDataForFolder(const QString& folderPath)
{
    QJsonObject record;
    record.insert(kTypeKey, kTypeValue);
    record.insert(QLatin1String("version"), kBookmarkVersion);
    // absoluteFilePath resolves a relative path against the current folder, and cleanPath removes
    // ".", ".." and doubled slashes without resolving links, so the record keeps the path as asked
    // for.
    record.insert(QLatin1String("path"), QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath()));
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

QString resolve(const QByteArray& bookmarkData, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QString();
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bookmarkData, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("The bookmark data is not readable."));
    const QJsonObject record = document.object();
    // A missing key reads as an empty string or 0, so a bare JSON object, or a record of another
    // type or version, fails here.
    if (record.value(kTypeKey).toString() != kTypeValue ||
        record.value(QLatin1String("version")).toInt() != kBookmarkVersion)
        return fail(QStringLiteral("The bookmark data has an unknown format."));
    const QString path = record.value(QLatin1String("path")).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return fail(QStringLiteral("The bookmark data holds no folder."));
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("The folder \u201c%1\u201d no longer exists.").arg(path));
    return path;
}

bool startAccessingSecurityScopedResource(const QString& path)
{
    Q_UNUSED(path);
    return true;
}

void stopAccessingSecurityScopedResource(const QString& path)
{
    Q_UNUSED(path);
}

} // namespace SecurityScopedBookmark
