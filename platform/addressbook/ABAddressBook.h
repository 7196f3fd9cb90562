#pragma once

#include "platform/addressbook/ABPerson.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;

// Posted on NotificationCenter::defaultCenter(), with the address book as object, after the
// folder's vCard files changed and the address book has read them again.
inline const QString kABDatabaseChangedExternallyNotification =
    QStringLiteral("ABDatabaseChangedExternallyNotification");

// The user's address book: every .vcf file in a folder and its subfolders (hidden ones and
// symbolic links to folders left out). Lives on the main thread. Changes of the folder are
// seen through a file-system watcher; a burst of writes is read again once, off the main
// thread, and announced with one notification.
class ABAddressBook : public QObject
{
    Q_OBJECT
public:
    // The address book of the setting "addressBookPath" (default: defaultFolderPath()), made on
    // first use.
    static ABAddressBook* sharedAddressBook();
    [[nodiscard]] static QString defaultFolderPath();

    // Reads the folder at once; a missing folder is an empty address book that is read again
    // when it appears.
    explicit ABAddressBook(const QString& folderPath, QObject* parent = nullptr);
    ~ABAddressBook() override;

    [[nodiscard]] QString folderPath() const { return m_folderPath; }
    // Every person, ordered by file path and by the order of cards in a file.
    [[nodiscard]] QList<ABPerson> people() const { return m_people; }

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
    QFileSystemWatcher* watcherForNewPath();
    // Several watchers, each holding a few hundred paths: a watcher's cost of adding a path
    // grows with the number of paths it holds.
    QList<QFileSystemWatcher*> m_watchers;
    QHash<QString, QFileSystemWatcher*> m_watchedPaths;
    QTimer* m_quietTimer = nullptr;
    QTimer* m_maxDelayTimer = nullptr;
    QSet<QString> m_touchedFiles;
    bool m_folderTouched = false; // an entry of a watched folder was added, removed or renamed
    bool m_scanRunning = false;
    bool m_rescanPending = false;
};
