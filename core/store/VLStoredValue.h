#pragma once

#include "core/store/VLManagedObjectModel.h"

#include <QVariant>

#include <optional>

// Conversions between the accessors' form of a value and the form kept in records and in the
// store file: integers and booleans as qint64, dates as milliseconds since the epoch (UTC),
// texts as QString, data as QByteArray; an invalid QVariant for an absent value.
namespace VLStoredValue {

// None when `value` does not fit the attribute's type; an invalid QVariant stays invalid.
[[nodiscard]] std::optional<QVariant> fromPublic(VLAttributeType type, const QVariant& value);
[[nodiscard]] QVariant toPublic(VLAttributeType type, const QVariant& stored);
// Order of stored values: absent first, then by value.
[[nodiscard]] int compare(const QVariant& a, const QVariant& b);
// The declared SQL type of a column of that attribute type.
[[nodiscard]] QString sqlType(VLAttributeType type);

} // namespace VLStoredValue
