/*
 * Keeps the program's folders at 0700 and its files at 0600 through POSIX calls on encoded paths.
 * makeFolder creates missing parents recursively and tightens a folder that is already there.
 * prepareFile creates the file exclusively or otherwise hands it to restrict. giveUsualMode opens
 * a finished file up to 0666 less the umask, which is read from /proc without changing it.
 */
#include "platform/PrivateFiles.h"

#include "platform/NativeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

bool isFolder(const QByteArray& path)
{
    struct stat info = {};
    // stat follows links, so a link to a folder counts as a folder here.
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The process's umask, read without changing it (another thread may be making a file).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value after "Umask:" is octal, so "0022" reads as 18.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return S_IWGRP | S_IWOTH; // the usual 022 where the system does not say
}

} // namespace

bool makeFolder(const QString& folder)
{
    // On the cleaned absolute path, section(..., 0, -2) gives the parent: "/home/u/data/" becomes
    // "/home/u/data" with the parent "/home/u", and "/a" has the parent "", which ends the
    // recursion.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QByteArray native = NativeFileName::encode(clean);
    if (!isFolder(native)) {
        const QString parent = clean.section(QLatin1Char('/'), 0, -2);
        if (!parent.isEmpty() && !isFolder(NativeFileName::encode(parent)))
            makeFolder(parent);
        // EEXIST is accepted because the folder may have appeared after the check; the isFolder
        // test that follows turns down a file of that name.
        if (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
        if (!isFolder(native))
            return false;
        // mkdir's mode passes through the umask, so chmod sets 0700 exactly.
        return ::chmod(native.constData(), kFolderMode) == 0;
    }
    struct stat info = {};
    // lstat leaves a link to a folder alone. Only a folder owned by this user with other mode bits
    // is changed, and a chmod that fails here still returns true.
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & 07777) != kFolderMode && info.st_uid == ::getuid())
        ::chmod(native.constData(), kFolderMode);
    return true;
}

bool restrict(QFileDevice& file)
{
    const int fd = file.handle();
    return fd >= 0 && ::fchmod(fd, kFileMode) == 0;
}

bool restrict(const QString& path)
{
    const QByteArray native = NativeFileName::encode(path);
    // With O_NOFOLLOW, a link fails to open instead of its target being changed, and O_NONBLOCK
    // keeps a FIFO from blocking the open. A path with nothing there counts as success.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info = {};
    bool done = ::fstat(fd, &info) == 0;
    // Only regular files are changed; any other kind of file that opens is left alone and reported
    // as done.
    if (done && S_ISREG(info.st_mode) && (info.st_mode & 07777) != kFileMode)
        done = ::fchmod(fd, kFileMode) == 0;
    ::close(fd);
    return done;
}

bool prepareFile(const QString& path)
{
    const QString folder =
        QDir::cleanPath(QDir(path).absolutePath()).section(QLatin1Char('/'), 0, -2);
    if (!folder.isEmpty() && !isFolder(NativeFileName::encode(folder)) && !makeFolder(folder))
        return false;
    const QByteArray native = NativeFileName::encode(path);
    // O_EXCL creates the file only when nothing is there, so an existing file or link is never
    // opened for writing here.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
        // The umask may have taken more away, never given more.
        const bool done = ::fchmod(fd, kFileMode) == 0;
        ::close(fd);
        return done;
    }
    // Any error other than an existing entry fails, and an existing entry goes through
    // restrict(path).
    return errno == EEXIST&& restrict(path);
}

bool giveUsualMode(const QString& path)
{
    // With a umask of 022, this gives 0666 & ~022 = 0644.
    const mode_t mode =
        (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH) & ~currentUmask();
    return ::chmod(NativeFileName::encode(path).constData(), mode) == 0;
}

} // namespace PrivateFiles
