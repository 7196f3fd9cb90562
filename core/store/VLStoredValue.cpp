/*
 * Converts attribute values between the form callers pass and read and the qint64, QString or
 * QByteArray form kept in records, orders such stored values, and names each attribute type's
 * column type. fromPublic is the only gate into the stored form: it rejects a value of the wrong
 * kind outright, while toPublic assumes its input already passed fromPublic, so it only reshapes
 * and never checks. compare expects both sides of one attribute type, already stored.
 */
#include "core/store/VLStoredValue.h"

#include <QByteArray>
#include <QDateTime>

#include <limits>

namespace VLStoredValue {

namespace {

// Accepts only values that are integers already, never text or floats that would convert. Bool
// counts as integral, so true becomes 1. Example: 40000 for Integer16 fails because it exceeds
// 32767.
std::optional<QVariant> integerInRange(const QVariant& value, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    const auto id = value.metaType().id();
    const bool integral =
        id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
        id == QMetaType::ULongLong || id == QMetaType::Long || id == QMetaType::ULong ||
        id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::Bool;
    // ok alone is not enough: a QString "12" converts with ok set, and the integral check rejects
    // it.
    if (!ok || !integral || number < min || number > max)
        return std::nullopt;
    return QVariant(number);
}

} // namespace

std::optional<QVariant> fromPublic(VLAttributeType type, const QVariant& value)
{
    // An absent value is valid input for every type and stays absent, rather than being refused.
    if (!value.isValid())
        return QVariant();
    switch (type) {
    case VLAttributeType::Integer16:
        return integerInRange(value, std::numeric_limits<qint16>::min(),
                              std::numeric_limits<qint16>::max());
    case VLAttributeType::Integer32:
        return integerInRange(value, std::numeric_limits<qint32>::min(),
                              std::numeric_limits<qint32>::max());
    case VLAttributeType::Integer64:
        return integerInRange(value, std::numeric_limits<qint64>::min(),
                              std::numeric_limits<qint64>::max());
    case VLAttributeType::Boolean:
        // Only a real Bool is taken; an integer 1 is refused, unlike the integer types, which
        // accept a Bool.
        if (value.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case VLAttributeType::Date:
        if (value.metaType().id() != QMetaType::QDateTime)
            return std::nullopt;
        // An invalid QDateTime counts as absent, not as an error.
        if (!value.toDateTime().isValid())
            return QVariant();
        return QVariant(value.toDateTime().toMSecsSinceEpoch());
    case VLAttributeType::String:
        if (value.metaType().id() != QMetaType::QString)
            return std::nullopt;
        // Only a null string means absent; an empty but non-null string is kept as a value.
        if (value.toString().isNull())
            return QVariant();
        return value;
    case VLAttributeType::Binary:
        if (value.metaType().id() != QMetaType::QByteArray)
            return std::nullopt;
        if (value.toByteArray().isNull())
            return QVariant();
        return value;
    }
    // Reached only for a type value outside the enumerators.
    return std::nullopt;
}

QVariant toPublic(VLAttributeType type, const QVariant& stored)
{
    if (!stored.isValid())
        return QVariant();
    switch (type) {
    case VLAttributeType::Integer16:
    case VLAttributeType::Integer32:
    case VLAttributeType::Integer64:
        return stored;
    case VLAttributeType::Boolean:
        // Any nonzero stored integer reads back as true.
        return QVariant(stored.toLongLong() != 0);
    case VLAttributeType::Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(stored.toLongLong()));
    case VLAttributeType::String:
    case VLAttributeType::Binary:
        return stored;
    }
    return QVariant();
}

int compare(const QVariant& a, const QVariant& b)
{
    // Absent sorts first: a absent and b present gives 0 - 1 = -1, and both absent gives 0.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    // The switch follows a's type alone and assumes b has the same one. Dates are stored as qint64
    // and so compare as integers.
    switch (a.metaType().id()) {
    case QMetaType::LongLong: {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case QMetaType::QString:
        return QString::compare(a.toString(), b.toString());
    case QMetaType::QByteArray: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Any other stored type compares as equal.
    default:
        return 0;
    }
}

QString sqlType(VLAttributeType type)
{
    switch (type) {
    case VLAttributeType::Integer16:
    case VLAttributeType::Integer32:
    case VLAttributeType::Integer64:
        return QStringLiteral("INTEGER");
    case VLAttributeType::Boolean:
        return QStringLiteral("BOOLEAN");
    case VLAttributeType::Date:
        return QStringLiteral("TIMESTAMP");
    case VLAttributeType::String:
        return QStringLiteral("TEXT");
    case VLAttributeType::Binary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

} // namespace VLStoredValue
