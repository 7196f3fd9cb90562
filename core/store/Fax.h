#pragma once

#include "core/store/VLManagedObject.h"

#include <QColor>

class Connection;

// One document sent to one recipient (entity "Fax"). Every attribute is optional: an absent
// text is a null QString, an absent date an invalid QDateTime, an absent number an empty
// optional.
class Fax : public VLManagedObject
{
    Q_OBJECT
    Q_PROPERTY(bool faxFailed READ faxFailed)
    Q_PROPERTY(QColor sentStateColor READ sentStateColor)

public:
    static constexpr const char* kEntityName = "Fax";

    [[nodiscard]] std::optional<qint64> algorithm() const;
    void setAlgorithm(std::optional<qint64> value);
    [[nodiscard]] std::optional<bool> coverSheet() const;
    void setCoverSheet(std::optional<bool> value);
    [[nodiscard]] QDateTime date() const;
    void setDate(const QDateTime& value);
    [[nodiscard]] QString file() const;
    void setFile(const QString& value);
    [[nodiscard]] QByteArray fileURL() const;
    void setFileURL(const QByteArray& value);
    [[nodiscard]] QString number() const;
    void setNumber(const QString& value);
    [[nodiscard]] QString contact() const;
    void setContact(const QString& value);
    [[nodiscard]] QString line() const;
    void setLine(const QString& value);
    [[nodiscard]] QString subject() const;
    void setSubject(const QString& value);
    [[nodiscard]] std::optional<qint32> pages() const;
    void setPages(std::optional<qint32> value);
    // The transmission was closed and its report file is still to be written. Saved together
    // with the outcome and cleared once the report's writing has ended, so that a report whose
    // writing a kill interrupted is written at the next start, and no other.
    [[nodiscard]] bool reportPending() const;
    void setReportPending(bool pending);

    // The transmissions of this fax (inverse of Connection::fax), in no particular order.
    [[nodiscard]] QList<Connection*> connections() const;
    void addConnectionsObject(Connection* connection);
    void removeConnectionsObject(Connection* connection);

    // True as soon as one connection's reason is not exactly "0" (an open transmission has no
    // reason and counts as failed); false without connections.
    [[nodiscard]] bool faxFailed() const;
    // Red when faxFailed, else black.
    [[nodiscard]] QColor sentStateColor() const;

private:
    friend class VLManagedObjectContext;
    using VLManagedObject::VLManagedObject;
};
