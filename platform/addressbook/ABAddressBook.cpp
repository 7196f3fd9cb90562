#include "platform/addressbook/ABAddressBook.h"

#include "platform/addressbook/UniqueIdSet.h"
#include "platform/addressbook/VCardReader.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>

namespace {

using Files = ABAddressBook::Files;
using FileRecord = ABAddressBook::FileRecord;

// A burst of writes is read once: after this much quiet, or at the latest after the longer
// delay counted from the first change.
constexpr int kQuietMs = 30;
constexpr int kMaxDelayMs = 150;
constexpr int kPathsPerWatcher = 256;

struct ScanResult
{
    Files files;
    QStringList watchPaths;
    bool changed = false;
};

bool statFile(const QString& path, FileRecord* record)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    record->size = static_cast<qint64>(st.st_size);
    record->modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    record->changedNs = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    record->inode = static_cast<quint64>(st.st_ino);
    return true;
}

bool sameFile(const FileRecord& a, const FileRecord& b)
{
    return a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs &&
           a.inode == b.inode;
}

void readFile(const QString& root, const QString& relativePath, FileRecord* record)
{
    const QString path = root + QLatin1Char('/') + relativePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        systemLog(QStringLiteral("Could not read vCard file at path: %1 (%2)")
                      .arg(path, file.errorString()));
        record->persons.clear();
        return;
    }
    const VCardReader::Result result = VCardReader::read(file.readAll(), relativePath);
    if (!result.problems.isEmpty())
        systemLog(QStringLiteral("Could not fully read vCard file at path: %1 (%2)")
                      .arg(path, result.problems.join(QStringLiteral("; "))));
    record->persons = result.persons;
}

QString nearestExistingFolder(const QString& path)
{
    QDir dir(path);
    while (!dir.exists() && !dir.isRoot())
        if (!dir.cdUp())
            break;
    return dir.absolutePath();
}

// Re-reads only the touched files of the book, when no folder changed.
ScanResult rescanTouched(const QString& root, const Files& previous, const QSet<QString>& touched,
                         const QStringList& watchPaths)
{
    ScanResult result{previous, watchPaths, false};
    const QString prefix = root + QLatin1Char('/');
    for (const QString& path : touched) {
        if (!path.startsWith(prefix))
            continue;
        const QString relative = path.mid(prefix.size());
        auto it = result.files.find(relative);
        if (it == result.files.end())
            continue;
        FileRecord record;
        if (!statFile(path, &record)) {
            result.files.erase(it);
            result.changed = true;
            continue;
        }
        const QList<ABPerson> before = it->persons;
        *it = record;
        readFile(root, relative, &*it);
        if (it->persons != before)
            result.changed = true;
    }
    return result;
}

ScanResult scan(const QString& root, const Files& previous, const QSet<QString>& touched,
                bool parallel)
{
    ScanResult result;
    if (!QFileInfo(root).isDir()) {
        result.watchPaths.append(nearestExistingFolder(root));
        result.changed = !previous.isEmpty();
        return result;
    }
    result.watchPaths.append(root);
    QDirIterator dirs(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (dirs.hasNext())
        result.watchPaths.append(dirs.next());

    QStringList relativePaths;
    const QDir rootDir(root);
    QDirIterator files(root, {QStringLiteral("*.vcf")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Files inside hidden or symbolically linked folders are not the book's.
        const QString relative = rootDir.relativeFilePath(path);
        if (relative.contains(QLatin1String("/.")) || relative.startsWith(QLatin1Char('.')))
            continue;
        relativePaths.append(relative);
    }
    std::sort(relativePaths.begin(), relativePaths.end());

    QStringList toRead;
    for (const QString& relative : std::as_const(relativePaths)) {
        FileRecord record;
        const QString path = root + QLatin1Char('/') + relative;
        if (!statFile(path, &record))
            continue;
        result.watchPaths.append(path);
        const auto old = previous.constFind(relative);
        if (old != previous.constEnd() && sameFile(*old, record) && !touched.contains(path)) {
            result.files.insert(relative, *old);
            continue;
        }
        result.files.insert(relative, record);
        toRead.append(relative);
    }
    const auto readOne = [&root, &result](const QString& relative) {
        readFile(root, relative, &result.files[relative]);
    };
    if (parallel && toRead.size() > 64) {
        // Each file gets its own record, made above, so the reads do not share state.
        for (const QString& relative : std::as_const(toRead))
            (void)result.files[relative];
        QtConcurrent::blockingMap(toRead, readOne);
    } else {
        std::for_each(toRead.cbegin(), toRead.cend(), readOne);
    }
    // A write that leaves a file's cards as they were is no change of the book.
    result.changed = result.files.size() != previous.size();
    for (const QString& relative : std::as_const(toRead)) {
        const auto old = previous.constFind(relative);
        if (old == previous.constEnd() || old->persons != result.files.value(relative).persons)
            result.changed = true;
    }
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        if (!result.files.contains(it.key()))
            result.changed = true;
    return result;
}

} // namespace

ABAddressBook* ABAddressBook::sharedAddressBook()
{
    static ABAddressBook* book = [] {
        QString folder =
            UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("addressBookPath"));
        if (folder.isEmpty())
            folder = defaultFolderPath();
        return new ABAddressBook(folder, QCoreApplication::instance());
    }();
    return book;
}

QString ABAddressBook::defaultFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/contacts");
}

ABAddressBook::ABAddressBook(const QString& folderPath, QObject* parent)
    : QObject(parent), m_folderPath(QDir::cleanPath(QDir(folderPath).absolutePath())),
      m_quietTimer(new QTimer(this)), m_maxDelayTimer(new QTimer(this))
{
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(kQuietMs);
    m_maxDelayTimer->setSingleShot(true);
    m_maxDelayTimer->setInterval(kMaxDelayMs);
    connect(m_quietTimer, &QTimer::timeout, this, &ABAddressBook::startRescan);
    connect(m_maxDelayTimer, &QTimer::timeout, this, &ABAddressBook::startRescan);

    const ScanResult first = scan(m_folderPath, {}, {}, true);
    m_files = first.files;
    rebuildPeople();
    updateWatches(first.watchPaths);
}

ABAddressBook::~ABAddressBook() = default;

void ABAddressBook::scheduleRescan(const QString& changedFile)
{
    if (!changedFile.isEmpty())
        m_touchedFiles.insert(changedFile);
    if (m_scanRunning) {
        m_rescanPending = true;
        return;
    }
    m_quietTimer->start();
    if (!m_maxDelayTimer->isActive())
        m_maxDelayTimer->start();
}

void ABAddressBook::startRescan()
{
    m_quietTimer->stop();
    m_maxDelayTimer->stop();
    m_scanRunning = true;
    const QSet<QString> touched = std::exchange(m_touchedFiles, {});
    const bool folderTouched = std::exchange(m_folderTouched, false);
    auto* watcher = new QFutureWatcher<ScanResult>(this);
    connect(watcher, &QFutureWatcher<ScanResult>::finished, this, [this, watcher] {
        const ScanResult result = watcher->result();
        watcher->deleteLater();
        m_scanRunning = false;
        applyScan(result.files, result.watchPaths, result.changed);
        if (std::exchange(m_rescanPending, false))
            scheduleRescan();
    });
    watcher->setFuture(QtConcurrent::run([root = m_folderPath, files = m_files, touched,
                                          folderTouched, watched = m_watchedPaths.keys()] {
        return folderTouched ? scan(root, files, touched, false)
                             : rescanTouched(root, files, touched, watched);
    }));
}

void ABAddressBook::applyScan(const Files& files, const QStringList& watchPaths, bool changed)
{
    m_files = files;
    updateWatches(watchPaths);
    if (!changed)
        return;
    rebuildPeople();
    NotificationCenter::defaultCenter()->postNotificationName(
        kABDatabaseChangedExternallyNotification, this);
}

void ABAddressBook::rebuildPeople()
{
    QStringList paths = m_files.keys();
    std::sort(paths.begin(), paths.end());
    m_people.clear();
    // Ids must be unique across the book: a UID that an earlier card already has gets a suffix.
    UniqueIdSet ids;
    for (const QString& path : std::as_const(paths)) {
        for (ABPerson person : m_files.value(path).persons) {
            if (const QString id = ids.claim(person.uniqueId()); id != person.uniqueId())
                person.setUniqueId(id);
            m_people.append(person);
        }
    }
}

QFileSystemWatcher* ABAddressBook::watcherForNewPath()
{
    if (!m_watchers.isEmpty() &&
        m_watchers.last()->files().size() + m_watchers.last()->directories().size() <
            kPathsPerWatcher)
        return m_watchers.last();
    for (QFileSystemWatcher* watcher : std::as_const(m_watchers))
        if (watcher->files().size() + watcher->directories().size() < kPathsPerWatcher)
            return watcher;
    auto* watcher = new QFileSystemWatcher(this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_folderTouched = true;
        scheduleRescan();
    });
    connect(watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { scheduleRescan(path); });
    m_watchers.append(watcher);
    return watcher;
}

void ABAddressBook::updateWatches(const QStringList& paths)
{
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    QSet<QString> watched;
    for (const QFileSystemWatcher* watcher : std::as_const(m_watchers)) {
        for (const QString& path : watcher->files())
            watched.insert(path);
        for (const QString& path : watcher->directories())
            watched.insert(path);
    }
    // A file replaced by a rename is no longer watched by its watcher: it is added again.
    for (auto it = m_watchedPaths.begin(); it != m_watchedPaths.end();) {
        QFileSystemWatcher* watcher = it.value();
        const bool stillWatched = watched.contains(it.key());
        if (!wanted.contains(it.key()) || !stillWatched) {
            if (stillWatched)
                watcher->removePath(it.key());
            it = m_watchedPaths.erase(it);
        } else {
            ++it;
        }
    }
    QStringList failed;
    for (const QString& path : paths) {
        if (m_watchedPaths.contains(path))
            continue;
        QFileSystemWatcher* watcher = watcherForNewPath();
        if (watcher->addPath(path))
            m_watchedPaths.insert(path, watcher);
        else
            failed.append(path);
    }
    static bool warned = false;
    if (!failed.isEmpty() && !std::exchange(warned, true))
        systemLog(QStringLiteral("Could not watch %1 address book paths for changes, e.g. %2")
                      .arg(failed.size())
                      .arg(failed.first()));
}
