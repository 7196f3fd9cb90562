/*
 * Keeps an in-memory address book of the vCard files under one folder tree and rereads it on a
 * worker thread when the folder watcher reports changes. Change events are gathered and debounced
 * by two single-shot timers. Each rescan then runs in a QtConcurrent task on copies of the book's
 * state: either a walk of the whole tree or a reread of the touched files only. The finished
 * handler, on the object's thread, logs new limits, widens the timers from the scan's duration and
 * stores the result. When a card changed, it rebuilds the person list with unique ids and posts a
 * change notification.
 */
#include "platform/addressbook/ABAddressBook.h"

#include "platform/NotificationCenter.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/addressbook/FolderWatcher.h"
#include "platform/addressbook/UniqueIdSet.h"
#include "platform/addressbook/VCardReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent>

#include <sys/stat.h>

#include <algorithm>

namespace {

using Files = ABAddressBook::Files;
using FileRecord = ABAddressBook::FileRecord;

// A burst of writes is read once: after this much quiet, or at the latest after the longer
// delay counted from the first change.
constexpr int kQuietMs = 30;
constexpr int kMaxDelayMs = 150;
// Upper bound, in milliseconds, on the waits derived from a scan's duration.
constexpr qint64 kMaxBackoffMs = 30000;

// What a worker task hands back to the object's thread: the new per-file records, the folders to
// watch, whether any card changed, and the time the task took.
struct ScanResult
{
    Files files;
    QStringList watchPaths;
    bool changed = false;
    // What was left out, by kind; each kind is said in the log once per book.
    QHash<QString, QString> limits;
    qint64 elapsedMs = 0;
};

// A folder's path ready to take a relative path; "/" stays as it is.
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Fills in the size, the modification and status-change times in nanoseconds, and the inode; the
// persons are left untouched. stat follows links. For example, 2 s and 5 ns give 2000000005.
// Returns false when the path cannot be statted.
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

// A file counts as unchanged only when all four values match. A replaced file has a new inode, and
// a rewrite that restores the modification time still moves the status-change time.
bool sameFile(const FileRecord& a, const FileRecord& b)
{
    return a.size == b.size && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs &&
           a.inode == b.inode;
}

// Reads one file with the per-file byte limit and parses it. A refused or unreadable file is
// logged and loses its cards. Parse problems are logged, but the cards that were read are kept.
void readFile(const QString& root, const QString& relativePath, FileRecord* record)
{
    const QString path = withSlash(root) + relativePath;
    QString reason;
    const std::optional<QByteArray> bytes =
        RegularFile::read(path, ABAddressBook::kMaxFileBytes, &reason);
    if (!bytes) {
        systemLog(QStringLiteral("Could not read vCard file at path: %1 (%2)").arg(path, reason));
        record->persons.clear();
        return;
    }
    const VCardReader::Result result = VCardReader::read(*bytes, relativePath);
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
    // Starts from the previous files and watch list. A touched path outside the book, or a file
    // the last full scan did not list, is skipped, so new files only enter through a full scan.
    ScanResult result;
    result.files = previous;
    result.watchPaths = watchPaths;
    const QString prefix = withSlash(root);
    for (const QString& path : touched) {
        if (!path.startsWith(prefix))
            continue;
        const QString relative = path.mid(prefix.size());
        auto it = result.files.find(relative);
        if (it == result.files.end())
            continue;
        FileRecord record;
        // A touched file that can no longer be statted leaves the book, which counts as a change.
        if (!statFile(path, &record)) {
            result.files.erase(it);
            result.changed = true;
            continue;
        }
        // The fresh stat record replaces the old one and the cards are read again. The book
        // changes only if the cards differ, so a touch that rewrites the same cards leaves changed
        // false.
        const QList<ABPerson> before = it->persons;
        *it = record;
        readFile(root, relative, &*it);
        if (it->persons != before)
            result.changed = true;
    }
    return result;
}

// Walks the tree, chooses which files to read, reads them, and compares the outcome with the
// previous files. parallel only allows reading on several threads.
ScanResult scan(const QString& root, const Files& previous, const QSet<QString>& touched,
                bool parallel)
{
    ScanResult result;
    // A missing root, or one that is not a folder, yields an empty book that watches the nearest
    // existing folder above it. This is a change only if the book had files before.
    if (!QFileInfo(root).isDir()) {
        result.watchPaths.append(nearestExistingFolder(root));
        result.changed = !previous.isEmpty();
        return result;
    }
    // Folder by folder, nearest first, within the budget: a book at "/" reads a little and
    // watches a little instead of the whole system.
    QStringList relativePaths;
    // pending is used as a queue, so folders are visited breadth-first. Once kMaxFolders are being
    // watched, the folders still queued are left out and reported.
    QStringList pending{root};
    bool foldersLeftOut = false;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        if (result.watchPaths.size() >= ABAddressBook::kMaxFolders) {
            foldersLeftOut = true;
            break;
        }
        result.watchPaths.append(folder);
        // The prefix that turns a file name into a root-relative path. For example, root /b and
        // folder /b/x/y give "x/y/"; files directly in the root get no prefix.
        const QString prefix =
            folder == root ? QString() : QDir(root).relativeFilePath(folder) + u'/';
        // Hidden entries are not the book's; neither are folders reached through a link. Pipes
        // and devices are listed, so that refusing them is said in the log.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // isDir follows links, so the isSymLink test is what keeps linked folders out. Files
            // are taken only when their name ends in ".vcf", in any letter case.
            if (entry.isDir()) {
                if (!entry.isSymLink())
                    pending.append(entry.absoluteFilePath());
            } else if (entry.fileName().endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive)) {
                relativePaths.append(prefix + entry.fileName());
            }
        }
    }
    if (foldersLeftOut)
        result.limits.insert(QStringLiteral("folders"),
                             QStringLiteral("Address book at path: %1 has more than %2 folders; "
                                            "the rest is not read")
                                 .arg(root)
                                 .arg(ABAddressBook::kMaxFolders));
    // Sorting before cutting keeps the first kMaxFiles by path, so the same files survive from one
    // scan to the next.
    std::sort(relativePaths.begin(), relativePaths.end());
    if (relativePaths.size() > ABAddressBook::kMaxFiles) {
        result.limits.insert(QStringLiteral("files"),
                             QStringLiteral("Address book at path: %1 has more than %2 files; "
                                            "the rest is not read")
                                 .arg(root)
                                 .arg(ABAddressBook::kMaxFiles));
        relativePaths.resize(ABAddressBook::kMaxFiles);
    }

    QStringList toRead;
    qint64 bookBytes = 0;
    // Sizes add up in path order. The file whose size carries the sum past kMaxBookBytes, and
    // every file after it, are left out. For example, with a 100-byte limit, files of 60, 30 and
    // 20 bytes keep the first two. Empty files and files larger than kMaxFileBytes add nothing,
    // because RegularFile::read refuses the larger ones anyway.
    for (const QString& relative : std::as_const(relativePaths)) {
        FileRecord record;
        const QString path = withSlash(root) + relative;
        if (!statFile(path, &record))
            continue;
        // Only what will be read counts: a link to a device has no meaningful size.
        if (record.size > 0 && record.size <= ABAddressBook::kMaxFileBytes)
            bookBytes += record.size;
        if (bookBytes > ABAddressBook::kMaxBookBytes) {
            result.limits.insert(QStringLiteral("bytes"),
                                 QStringLiteral("Address book at path: %1 holds more than %2 "
                                                "MiB; %3 and the files after it are not read")
                                     .arg(root)
                                     .arg(ABAddressBook::kMaxBookBytes / (1024 * 1024))
                                     .arg(path));
            break;
        }
        const auto old = previous.constFind(relative);
        // A file whose stat values are unchanged keeps its earlier cards without being read,
        // unless the watcher named this exact path since the last scan.
        if (old != previous.constEnd() && sameFile(*old, record) && !touched.contains(path)) {
            result.files.insert(relative, *old);
            continue;
        }
        result.files.insert(relative, record);
        toRead.append(relative);
    }
    // Writes into the record already inserted for this path, replacing only its persons.
    const auto readOne = [&root, &result](const QString& relative) {
        readFile(root, relative, &result.files[relative]);
    };
    // Reading runs on several threads only when parallel is asked and more than 64 files need
    // reading.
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
    // A file from the previous scan that is missing now, whether deleted, cut by a limit or no
    // longer a stat-able path, also marks the book as changed.
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        if (!result.files.contains(it.key()))
            result.changed = true;
    return result;
}

} // namespace

ABAddressBook* ABAddressBook::sharedAddressBook()
{
    // Created once, on the first call, with the stored addressBookPath or the default folder, and
    // parented to the application object if one exists then. A later change to the setting does
    // not move this book.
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
    // The writable generic data location, for example ~/.local/share on Linux, followed by
    // /contacts.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/contacts");
}

ABAddressBook::ABAddressBook(const QString& folderPath, QObject* parent)
    : QObject(parent), m_folderPath(QDir::cleanPath(QDir(folderPath).absolutePath())),
      m_quietTimer(new QTimer(this)), m_maxDelayTimer(new QTimer(this))
{
    // Both timers are single-shot and lead to startRescan, which stops both, so whichever fires
    // first starts the scan.
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setInterval(kQuietMs);
    m_maxDelayTimer->setSingleShot(true);
    m_maxDelayTimer->setInterval(kMaxDelayMs);
    connect(m_quietTimer, &QTimer::timeout, this, &ABAddressBook::startRescan);
    connect(m_maxDelayTimer, &QTimer::timeout, this, &ABAddressBook::startRescan);

    m_watcher = new FolderWatcher(this);
    m_watcher->setFileSuffix(QStringLiteral(".vcf"));
    if (!m_watcher->isValid())
        systemLog(QStringLiteral("Could not watch address book at path: %1 for changes")
                      .arg(m_folderPath));
    // A folder event makes the next rescan a full walk; a file event only adds its path to the
    // touched set.
    connect(m_watcher, &FolderWatcher::folderChanged, this, [this] {
        m_folderTouched = true;
        scheduleRescan();
    });
    connect(m_watcher, &FolderWatcher::fileChanged, this,
            [this](const QString& path) { scheduleRescan(path); });

    // The first scan is a full walk that starts at once, without debouncing, and emits loaded()
    // when it ends.
    m_folderTouched = true;
    startRescan();
}

QStringList ABAddressBook::watchedFolders() const
{
    return m_watcher->folders();
}

ABAddressBook::~ABAddressBook() = default;

// While a scan runs, nothing starts: the request is kept and replayed when the scan finishes, and
// touched paths keep gathering. The quiet timer restarts on every event, while the max-delay timer
// is only started when idle. For example, with events every 20 ms the 30 ms quiet timer never
// fires, and the scan starts 150 ms after the first event.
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

// The touched paths and the folder flag are taken and cleared before the task starts, so events
// arriving during the scan gather for the next one.
void ABAddressBook::startRescan()
{
    m_quietTimer->stop();
    m_maxDelayTimer->stop();
    m_scanRunning = true;
    const QSet<QString> touched = std::exchange(m_touchedFiles, {});
    const bool folderTouched = std::exchange(m_folderTouched, false);
    const bool first = !m_loaded;
    auto* watcher = new QFutureWatcher<ScanResult>(this);
    connect(watcher, &QFutureWatcher<ScanResult>::finished, this, [this, watcher, first] {
        const ScanResult result = watcher->result();
        watcher->deleteLater();
        m_scanRunning = false;
        // m_loggedLimits belongs to the book and is never reset, so each kind of limit is logged
        // once for the book's lifetime even if later scans keep hitting it.
        for (auto it = result.limits.cbegin(); it != result.limits.cend(); ++it)
            if (!std::exchange(m_loggedLimits[it.key()], true))
                systemLog(it.value());
        // A book whose folders are costly to look through is looked through less often: the
        // reads take at most about a twentieth of the time, however busy its folders are. The
        // first read, which reads every card, does not count.
        if (!first) {
            // For example, a 400 ms scan sets both waits to 8000 ms, and a scan of 1.5 s or more
            // reaches the 30 s cap. Fast scans keep the 30 ms and 150 ms floors.
            const int wait = int(std::min<qint64>(20 * result.elapsedMs, kMaxBackoffMs));
            m_quietTimer->setInterval(std::max(kQuietMs, wait));
            m_maxDelayTimer->setInterval(std::max(kMaxDelayMs, wait));
        }
        applyScan(result.files, result.watchPaths, result.changed);
        if (first) {
            m_loaded = true;
            Q_EMIT loaded();
        }
        // A request that arrived during the scan starts the debounce now, using the intervals just
        // set.
        if (std::exchange(m_rescanPending, false))
            scheduleRescan();
    });
    // The task captures copies of the path, the files, the touched set and the watched folders, so
    // it reads no member while it runs. Parallel reading is passed only for the first scan.
    watcher->setFuture(QtConcurrent::run([root = m_folderPath, files = m_files, touched,
                                          folderTouched, first, watched = watchedFolders()] {
        QElapsedTimer timer;
        timer.start();
        // Without a folder event, only touched files are reread and the watched folders are
        // carried over unchanged.
        ScanResult result = folderTouched ? scan(root, files, touched, first)
                                          : rescanTouched(root, files, touched, watched);
        result.elapsedMs = timer.elapsed();
        return result;
    }));
}

// The files and the watches are updated after every scan. The people are rebuilt and the
// notification is posted only when a card changed.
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

// Paths are sorted so that, among cards sharing a UID, the same card keeps the plain id on every
// rebuild: the first one in path order.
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

// A failure to watch some folders is logged once per process, because the flag is a function-local
// static shared by every book. It is logged only when the watcher itself works, since a broken
// watcher was already reported at construction.
void ABAddressBook::updateWatches(const QStringList& paths)
{
    const QStringList failed = m_watcher->setFolders(paths);
    static bool warned = false;
    if (!failed.isEmpty() && m_watcher->isValid() && !std::exchange(warned, true))
        systemLog(QStringLiteral("Could not watch %1 address book folders for changes, e.g. %2")
                      .arg(failed.size())
                      .arg(failed.first()));
}
