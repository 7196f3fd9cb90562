#pragma once

#include "platform/addressbook/ABPerson.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class FolderWatcher;
class QTimer;

// Posted on NotificationCenter::defaultCenter(), with the address book as object, after the
// folder's vCard files changed and the address book has read them again.
inline const QString kABDatabaseChangedExternallyNotification =
    QStringLiteral("ABDatabaseChangedExternallyNotification");

// The user's address book: every .vcf file in a folder and its subfolders (hidden ones and
// symbolic links to folders left out). Lives on the main thread; every read of the folder runs
// off it. Changes are seen through a watch on each folder; a burst of writes is read again
// once and announced with one notification.
//
// What the book may cost is bounded: only regular files are read, each at most kMaxFileBytes;
// at most kMaxFolders folders are looked into (and watched), at most kMaxFiles files and
// kMaxBookBytes bytes read. What lies beyond is left out with a line in the log.
class ABAddressBook : public QObject
{
    Q_OBJECT
public:
    // The address book of the setting "addressBookPath" (default: defaultFolderPath()), made on
    // first use.
    static ABAddressBook* sharedAddressBook();
    [[nodiscard]] static QString defaultFolderPath();

    static constexpr qint64 kMaxFileBytes = qint64(32) * 1024 * 1024;
    static constexpr qint64 kMaxBookBytes = qint64(256) * 1024 * 1024;
    static constexpr int kMaxFolders = 1024;
    static constexpr int kMaxFiles = 100000;

    // Starts reading the folder; until the first read is done (loaded()) the book is empty. A
    // missing folder is an empty address book that is read again when it appears.
    explicit ABAddressBook(const QString& folderPath, QObject* parent = nullptr);
    ~ABAddressBook() override;

    [[nodiscard]] QString folderPath() const { return m_folderPath; }
    // Every person, ordered by file path and by the order of cards in a file.
    [[nodiscard]] QList<ABPerson> people() const { return m_people; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // The folders being watched for changes.
    [[nodiscard]] QStringList watchedFolders() const;

Q_SIGNALS:
    // The first read of the folder is done; when it found people, the change notification
    // was posted just before.
    void loaded();

public:
    struct FileRecord
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        QList<ABPerson> persons;
    };
    using Files = QHash<QString, FileRecord>; // by path relative to the folder

private:
    void scheduleRescan(const QString& changedFile = {});
    void startRescan();
    void applyScan(const Files& files, const QStringList& watchPaths, bool changed);
    void rebuildPeople();
    void updateWatches(const QStringList& paths);

    QString m_folderPath;
    Files m_files;
    QList<ABPerson> m_people;
    FolderWatcher* m_watcher = nullptr;
    QTimer* m_quietTimer = nullptr;
    QTimer* m_maxDelayTimer = nullptr;
    QSet<QString> m_touchedFiles;
    bool m_folderTouched = false; // an entry of a watched folder was added, removed or renamed
    bool m_scanRunning = false;
    bool m_rescanPending = false;
    bool m_loaded = false;
    QHash<QString, bool> m_loggedLimits;
};
