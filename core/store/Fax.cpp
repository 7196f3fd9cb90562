/*
 * Typed accessors for one fax record, plus two values derived for display. Plain attributes map
 * onto named values kept by VLManagedObject. The connections relationship is read through a view
 * of the loaded list and changed only through each connection's to-one side, so both ends stay in
 * step. faxFailed and sentStateColor read the connections on every call and store nothing.
 */
#include "core/store/Fax.h"

#include "core/store/Connection.h"

std::optional<qint64> Fax::algorithm() const
{
    return integerValue(QStringLiteral("algorithm"));
}
void Fax::setAlgorithm(std::optional<qint64> value)
{
    setIntegerValue(QStringLiteral("algorithm"), value);
}
std::optional<bool> Fax::coverSheet() const
{
    return boolValue(QStringLiteral("coverSheet"));
}
void Fax::setCoverSheet(std::optional<bool> value)
{
    setBoolValue(QStringLiteral("coverSheet"), value);
}
QDateTime Fax::date() const
{
    return dateValue(QStringLiteral("date"));
}
void Fax::setDate(const QDateTime& value)
{
    setDateValue(QStringLiteral("date"), value);
}
QString Fax::file() const
{
    return stringValue(QStringLiteral("file"));
}
void Fax::setFile(const QString& value)
{
    setStringValue(QStringLiteral("file"), value);
}
QByteArray Fax::fileURL() const
{
    return binaryValue(QStringLiteral("fileURL"));
}
void Fax::setFileURL(const QByteArray& value)
{
    setBinaryValue(QStringLiteral("fileURL"), value);
}
QString Fax::number() const
{
    return stringValue(QStringLiteral("number"));
}
void Fax::setNumber(const QString& value)
{
    setStringValue(QStringLiteral("number"), value);
}
QString Fax::contact() const
{
    return stringValue(QStringLiteral("contact"));
}
void Fax::setContact(const QString& value)
{
    setStringValue(QStringLiteral("contact"), value);
}
QString Fax::line() const
{
    return stringValue(QStringLiteral("line"));
}
void Fax::setLine(const QString& value)
{
    setStringValue(QStringLiteral("line"), value);
}
QString Fax::subject() const
{
    return stringValue(QStringLiteral("subject"));
}
void Fax::setSubject(const QString& value)
{
    setStringValue(QStringLiteral("subject"), value);
}

std::optional<qint32> Fax::pages() const
{
    const auto value = integerValue(QStringLiteral("pages"));
    return value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
}

void Fax::setPages(std::optional<qint32> value)
{
    setIntegerValue(QStringLiteral("pages"), value ? std::optional<qint64>(*value) : std::nullopt);
}

// An absent value reads as false, so a record that never had the flag is not pending.
bool Fax::reportPending() const
{
    return boolValue(QStringLiteral("reportPending")).value_or(false);
}

void Fax::setReportPending(bool pending)
{
    // Returns early when the flag already reads the same, so false over an absent value writes
    // nothing.
    if (pending == reportPending())
        return;
    // Absent rather than false: records of earlier versions have no value either.
    setBoolValue(QStringLiteral("reportPending"),
                 pending ? std::optional<bool>(true) : std::nullopt);
}

// The relationship is loaded on first read; the copy stays valid while connections are later added
// or removed.
QList<Connection*> Fax::connections() const
{
    const auto objects = toManyView(QStringLiteral("connections"));
    QList<Connection*> result;
    result.reserve(objects.size());
    for (VLManagedObject* object : objects)
        result.append(static_cast<Connection*>(object));
    return result;
}

// Both calls act through the connection's fax link, which updates this list too; removing a
// connection that belongs to another fax does nothing.
void Fax::addConnectionsObject(Connection* connection)
{
    addToManyObject(QStringLiteral("connections"), connection);
}

void Fax::removeConnectionsObject(Connection* connection)
{
    removeToManyObject(QStringLiteral("connections"), connection);
}

// Example: reasons "0" and "0" give false; "0" and "3" give true, as do "0" and the null reason of
// a transmission still open.
bool Fax::faxFailed() const
{
    const auto objects = toManyView(QStringLiteral("connections"));
    return std::any_of(objects.begin(), objects.end(), [](const VLManagedObject* object) {
        return static_cast<const Connection*>(object)->reason() != QLatin1String("0");
    });
}

QColor Fax::sentStateColor() const
{
    return faxFailed() ? QColor(Qt::red) : QColor(Qt::black);
}
