#include "platform/RegularFile.h"

#include "platform/NativeFileName.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {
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
