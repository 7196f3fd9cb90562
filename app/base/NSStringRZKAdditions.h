#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// UUID texts in the canonical form: 36 characters, groups of 8, 4, 4, 4 and 12 upper-case
// hexadecimal digits separated by "-".
namespace NSStringRZKAdditions {

// The first 16 bytes of `data`, in order, as a UUID text; further bytes are ignored.
// nullopt when fewer than 16 bytes are given.
[[nodiscard]] std::optional<QString> stringWithUUIDData(const QByteArray& data);

// A newly generated random (version 4) UUID.
[[nodiscard]] QString UUIDString();

} // namespace NSStringRZKAdditions
