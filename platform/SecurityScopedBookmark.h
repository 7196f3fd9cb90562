#pragma once

#include <QByteArray>
#include <QString>

// Bookmark data of a folder: a small versioned record of the folder's absolute path.
// Resolving fails when the record is unreadable or the folder no longer exists. Access to
// the folder needs no grant here, so starting and stopping access do nothing.
namespace SecurityScopedBookmark {

[[nodiscard]] QByteArray bookmarkDataForFolder(const QString& folderPath);

// The folder's absolute path, or an empty text with *error set (when given).
[[nodiscard]] QString resolve(const QByteArray& bookmarkData, QString* error = nullptr);

bool startAccessingSecurityScopedResource(const QString& path);
void stopAccessingSecurityScopedResource(const QString& path);

} // namespace SecurityScopedBookmark
