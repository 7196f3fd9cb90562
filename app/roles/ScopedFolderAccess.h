#pragma once

#include "platform/SecurityScopedBookmark.h"

#include <QString>

#include <utility>

// Holds a report folder's security scope while a file in it is used.
class ScopedFolderAccess
{
public:
    explicit ScopedFolderAccess(QString folder) : m_folder(std::move(folder))
    {
        if (!m_folder.isEmpty())
            SecurityScopedBookmark::startAccessingSecurityScopedResource(m_folder);
    }
    ~ScopedFolderAccess()
    {
        if (!m_folder.isEmpty())
            SecurityScopedBookmark::stopAccessingSecurityScopedResource(m_folder);
    }
    ScopedFolderAccess(const ScopedFolderAccess&) = delete;
    ScopedFolderAccess& operator=(const ScopedFolderAccess&) = delete;

private:
    QString m_folder;
};
