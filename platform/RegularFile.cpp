#include "platform/RegularFile.h"

#include "platform/NativeFileName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {
// The kernel's own files: /proc/self/environ and the like are regular files that hold a
// process's secrets, not documents.
bool isSystemPath(const QString& path)
{
    for (const QLatin1String folder :
         {QLatin1String("/proc"), QLatin1String("/sys"), QLatin1String("/dev")}) {
        if (path == folder || path.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The place of the file that `fd` has open, with every link resolved: what was opened, not
// what the name said a moment before.
QString openedPath(int fd, const QString& path)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length > 0 && size_t(length) < sizeof target)
        return NativeFileName::decode(QByteArray(target, length));
    return QFileInfo(path).canonicalFilePath();
}

bool onSameFileSystem(const struct stat& info, const char* folder)
{
    struct stat other = {};
    return ::stat(folder, &other) == 0 && other.st_dev == info.st_dev;
}

QString tooLarge(qint64 maxBytes)
{
    return maxBytes >= 1024 * 1024
               ? QStringLiteral("larger than %1 MiB").arg(maxBytes / (1024 * 1024))
               : QStringLiteral("larger than %1 bytes").arg(maxBytes);
}
} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* reason)
{
    if (path.isEmpty()) {
        *reason = QStringLiteral("no path");
        return std::nullopt;
    }
    const QByteArray native = NativeFileName::encode(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = S_ISDIR(info.st_mode) ? QStringLiteral("a folder")
                                        : QStringLiteral("not a regular file");
        return std::nullopt;
    }
    // By the opened file's real place and by its file system, so neither a link nor another
    // mount of the kernel's file systems passes.
    if (isSystemPath(openedPath(fd, path)) || onSameFileSystem(info, "/proc") ||
        onSameFileSystem(info, "/sys")) {
        ::close(fd);
        *reason = QStringLiteral("a file of the system under /proc, /sys or /dev, not a document");
        return std::nullopt;
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        *reason = tooLarge(maxBytes);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *reason = file.errorString();
        return std::nullopt;
    }
    // Files whose size the system does not know (some under /proc) are read up to the limit.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        *reason = tooLarge(maxBytes);
        return std::nullopt;
    }
    return bytes;
}

} // namespace RegularFile
