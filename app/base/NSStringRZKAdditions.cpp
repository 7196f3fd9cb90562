/*
 * Turns 16 bytes, or a freshly generated random UUID, into upper-case text without braces.
 */
#include "app/base/NSStringRZKAdditions.h"

#include <QUuid>

namespace NSStringRZKAdditions {

namespace {

QString canonicalText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

std::optional<QString> stringWithUUIDData(const QByteArray& data)
{
    constexpr qsizetype uuidLength = 16;
    if (data.size() < uuidLength)
        return std::nullopt;
    // The bytes are read in RFC 4122 order, first byte first.
    return canonicalText(QUuid::fromRfc4122(QByteArrayView(data).first(uuidLength)));
}

QString UUIDString()
{
    return canonicalText(QUuid::createUuid());
}

} // namespace NSStringRZKAdditions
