/*
 * Implements folder watching on Linux inotify. The constructor opens one non-blocking descriptor
 * and a socket notifier that calls readEvents whenever events are waiting. setFolders adds and
 * removes kernel watches so that exactly the requested folders are watched, and keeps two hashes
 * in step: folder to watch descriptor and back. readEvents drains all pending events and sorts
 * each into a written file or a changed folder. Duplicates within one batch are dropped, and the
 * signals are emitted only after reading, so a burst of events gives one signal per path.
 */
#include "platform/addressbook/FolderWatcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Entry changes plus the folder's own deletion or move. With IN_ONLYDIR, adding a watch fails for
// a path that is not a folder.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR;
} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    // Non-blocking, so readEvents can read until the queue is empty without stalling the event
    // loop. On failure m_fd stays negative and no notifier is made.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList FolderWatcher::setFolders(const QStringList& folders)
{
    // Without an inotify instance nothing can be watched, so every folder is handed back as
    // failed.
    if (m_fd < 0)
        return folders;
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    // First drops the watches of folders no longer wanted, removing them from both hashes.
    for (auto it = m_wdByFolder.begin(); it != m_wdByFolder.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd, it.value());
        m_folderByWd.remove(it.value());
        it = m_wdByFolder.erase(it);
    }
    QStringList failed;
    for (const QString& folder : folders) {
        // A folder that is already watched keeps its descriptor and is not added again.
        if (m_wdByFolder.contains(folder))
            continue;
        const int wd =
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kFolderEvents);
        // The folder may be missing, may not be a folder, or may exceed the system's watch limit;
        // it goes back to the caller in the list.
        if (wd < 0) {
            failed.append(folder);
            continue;
        }
        // Two paths of one folder (a hard-to-see bind mount) share a descriptor: the later wins.
        m_wdByFolder.remove(m_folderByWd.value(wd));
        m_wdByFolder.insert(folder, wd);
        m_folderByWd.insert(wd, folder);
    }
    return failed;
}

void FolderWatcher::readEvents()
{
    // Aligned so that the event records can be read in place from the buffer.
    alignas(inotify_event) char buffer[16 * 1024];
    QSet<QString> files;
    QSet<QString> changedFolders;
    bool overflow = false;
    for (;;) {
        // Reads until the non-blocking descriptor has nothing left, so the notifier does not fire
        // again for events already seen.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is the fixed header plus len bytes of padded name. The offset moves on
            // before the record is examined, so every continue lands on the next record.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // A lost-events record carries no watch of its own, so it is only noted here.
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            const QString folder = m_folderByWd.value(event->wd);
            // Events still queued for a watch that was removed here are dropped.
            if (folder.isEmpty())
                continue;
            if (event->mask & IN_IGNORED) { // the watch went with its folder
                // Both hashes forget the watch, and the folder is reported so that it is read
                // again.
                m_folderByWd.remove(event->wd);
                m_wdByFolder.remove(folder);
                changedFolders.insert(folder);
                continue;
            }
            if (event->len == 0) { // the folder itself
                changedFolders.insert(folder);
                continue;
            }
            // The kernel gives names in the file system's encoding; decodeName reverses the
            // encodeName used when the watch was added.
            const QString name = QFile::decodeName(event->name);
            const bool isFolder = event->mask & IN_ISDIR;
            // Hidden entries and files with other suffixes are dropped. With an empty suffix every
            // name ends with it, so every file passes.
            if (name.startsWith(QLatin1Char('.')) ||
                (!isFolder && !name.endsWith(m_fileSuffix, Qt::CaseInsensitive)))
                continue;
            // A file that was written or had its attributes changed is reported by its path.
            // Creating, deleting or renaming a file, and any event on a subfolder, reports the
            // folder so that it is read again.
            if (!isFolder && (event->mask & (IN_CLOSE_WRITE | IN_ATTRIB)))
                files.insert(folder + QLatin1Char('/') + name);
            else
                changedFolders.insert(folder);
        }
    }
    // The overflow is sent first, as an empty path, because any folder may have changed.
    if (overflow)
        Q_EMIT folderChanged(QString());
    for (const QString& folder : std::as_const(changedFolders))
        Q_EMIT folderChanged(folder);
    for (const QString& file : std::as_const(files))
        Q_EMIT fileChanged(file);
}
