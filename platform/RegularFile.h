#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace RegularFile {

// The whole file at `path`, or nullopt with `reason` set. Only regular files of at most
// `maxBytes` are read: a folder, a FIFO, a device or a socket is refused without being opened
// for reading, so none can block or stream without end (a link to /dev/zero included). Files
// under /proc, /sys and /dev (where their real place is, links resolved) are refused too.
[[nodiscard]] std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* reason);

} // namespace RegularFile
