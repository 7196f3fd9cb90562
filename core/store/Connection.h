#pragma once

#include "core/store/VLManagedObject.h"

class Fax;

// One transmission of a fax (entity "Connection"). Every attribute is optional, as for Fax.
class Connection : public VLManagedObject
{
    Q_OBJECT

public:
    static constexpr const char* kEntityName = "Connection";

    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& value);
    [[nodiscard]] QDateTime finishDate() const;
    void setFinishDate(const QDateTime& value);
    [[nodiscard]] std::optional<qint32> pages() const;
    void setPages(std::optional<qint32> value);
    // "0" when sent, else the failure code as decimal text; absent (null) while open.
    [[nodiscard]] QString reason() const;
    void setReason(const QString& value);
    [[nodiscard]] std::optional<qint64> size() const;
    void setSize(std::optional<qint64> value);
    [[nodiscard]] QString pageRange() const;
    void setPageRange(const QString& value);
    [[nodiscard]] QString sessionID() const;
    void setSessionID(const QString& value);

    // The fax this transmission belongs to (inverse of Fax::connections); setting it also
    // updates the fax's connections.
    [[nodiscard]] Fax* fax() const;
    void setFax(Fax* fax);

private:
    friend class VLManagedObjectContext;
    using VLManagedObject::VLManagedObject;
};
