/*
 * Typed accessors for one transmission record. Each getter and setter passes a fixed attribute or
 * relationship name to the VLManagedObject helpers, which hold the values and report changes to
 * the context. Dates travel as milliseconds since the epoch, numbers as 64-bit integers, and texts
 * as strings whose null form means absent.
 */
#include "core/store/Connection.h"

#include "core/store/Fax.h"

QDateTime Connection::beginDate() const
{
    return dateValue(QStringLiteral("beginDate"));
}
void Connection::setBeginDate(const QDateTime& value)
{
    setDateValue(QStringLiteral("beginDate"), value);
}
QDateTime Connection::finishDate() const
{
    return dateValue(QStringLiteral("finishDate"));
}
void Connection::setFinishDate(const QDateTime& value)
{
    setDateValue(QStringLiteral("finishDate"), value);
}
QString Connection::reason() const
{
    return stringValue(QStringLiteral("reason"));
}
void Connection::setReason(const QString& value)
{
    setStringValue(QStringLiteral("reason"), value);
}
std::optional<qint64> Connection::size() const
{
    return integerValue(QStringLiteral("size"));
}
void Connection::setSize(std::optional<qint64> value)
{
    setIntegerValue(QStringLiteral("size"), value);
}
QString Connection::pageRange() const
{
    return stringValue(QStringLiteral("pageRange"));
}
void Connection::setPageRange(const QString& value)
{
    setStringValue(QStringLiteral("pageRange"), value);
}
QString Connection::sessionID() const
{
    return stringValue(QStringLiteral("sessionID"));
}
void Connection::setSessionID(const QString& value)
{
    setStringValue(QStringLiteral("sessionID"), value);
}

// Stored as a 64-bit integer like every number and narrowed here; an absent value stays an empty
// optional and never becomes 0.
std::optional<qint32> Connection::pages() const
{
    const auto value = integerValue(QStringLiteral("pages"));
    return value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
}

void Connection::setPages(std::optional<qint32> value)
{
    setIntegerValue(QStringLiteral("pages"), value ? std::optional<qint64>(*value) : std::nullopt);
}

Fax* Connection::fax() const
{
    return static_cast<Fax*>(toOneObject(QStringLiteral("fax")));
}

// Goes through setToOneObject, which rejects a fax of another context and moves this connection
// from the old fax's list into the new one's.
void Connection::setFax(Fax* fax)
{
    setToOneObject(QStringLiteral("fax"), fax);
}
