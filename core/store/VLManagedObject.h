#pragma once

#include "core/store/VLManagedObjectModel.h"
#include "core/store/VLRecordValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <memory>
#include <optional>
#include <span>
#include <variant>

class VLManagedObjectContext;

// One record of the history store. Records belong to their context (which is their QObject
// parent); others hold plain pointers or QPointer, valid until the record's deletion has been
// saved. Every change is noticed by the context, which reports it at the end of the event-loop
// turn. Main thread only.
class VLManagedObject : public QObject
{
    Q_OBJECT

public:
    ~VLManagedObject() override;

    [[nodiscard]] QString entityName() const;
    [[nodiscard]] const VLEntityDescription& entity() const { return m_values.entity(); }
    // None once the record's deletion has been saved.
    [[nodiscard]] VLManagedObjectContext* managedObjectContext() const { return m_context; }

    [[nodiscard]] bool isInserted() const; // inserted and not yet saved
    [[nodiscard]] bool isUpdated() const;  // changed since the last save
    [[nodiscard]] bool isDeleted() const;  // deleted and not yet saved
    // Whether the record has been saved to the store file at least once.
    [[nodiscard]] bool hasPermanentID() const { return m_primaryKey > 0; }

    // Access by key name, for bindings, predicates and sorting. Attributes in the accessors'
    // form (QString, qint64, bool, QDateTime, QByteArray), an invalid QVariant when absent; a
    // to-one relationship as VLManagedObject*, a to-many one as QList<VLManagedObject*>.
    [[nodiscard]] QVariant valueForKey(const QString& key) const;
    // False, with nothing changed, for an unknown key or a value of the wrong type.
    bool setValueForKey(const QString& key, const QVariant& value);

protected:
    VLManagedObject(VLManagedObjectContext* context, int entityIndex);

    // Typed access by attribute name for the entity classes; an attribute the model lacks
    // reads as absent and is not written.
    [[nodiscard]] QString stringValue(const QString& key) const;
    void setStringValue(const QString& key, const QString& value);
    [[nodiscard]] std::optional<qint64> integerValue(const QString& key) const;
    void setIntegerValue(const QString& key, std::optional<qint64> value);
    [[nodiscard]] std::optional<bool> boolValue(const QString& key) const;
    void setBoolValue(const QString& key, std::optional<bool> value);
    [[nodiscard]] QDateTime dateValue(const QString& key) const;
    void setDateValue(const QString& key, const QDateTime& value);
    [[nodiscard]] QByteArray binaryValue(const QString& key) const;
    void setBinaryValue(const QString& key, const QByteArray& value);

    [[nodiscard]] VLManagedObject* toOneObject(const QString& relationship) const;
    void setToOneObject(const QString& relationship, VLManagedObject* object);
    [[nodiscard]] QList<VLManagedObject*> toManyObjects(const QString& relationship) const;
    // The same without a copy; valid until the relationship next changes.
    [[nodiscard]] std::span<VLManagedObject* const> toManyView(const QString& relationship) const;
    void addToManyObject(const QString& relationship, VLManagedObject* object);
    void removeToManyObject(const QString& relationship, VLManagedObject* object);

private:
    friend class VLManagedObjectContext;
    friend class VLPredicate;

    struct ToOne
    {
        ToOne() : ToOne(nullptr, 0, true) {}
        ToOne(VLManagedObject* object, qint64 primaryKey, bool resolved)
            : object(object), primaryKey(primaryKey), resolved(resolved)
        {}
        VLManagedObject* object;
        qint64 primaryKey; // as stored; resolved to `object` on first access
        bool resolved;
    };
    struct ToMany
    {
        ToMany() : loaded(true), loading(false) {}
        QVarLengthArray<VLManagedObject*, 1> objects; // a fax has one connection
        bool loaded;
        bool loading; // while the context reads it
    };
    // The state of one relationship: a ToOne or a ToMany by the relationship's kind.
    struct Link
    {
        std::variant<ToOne, ToMany> state;
        ToOne& one() { return std::get<ToOne>(state); }
        ToMany& many() { return std::get<ToMany>(state); }
    };
    Link& link(int relationship) const
    {
        return relationship == 0 ? m_firstLink : m_moreLinks[relationship - 1];
    }

    // Values in stored form: integers and booleans as qint64, dates as milliseconds since the
    // epoch (UTC), texts and data as they are; an invalid QVariant for absence.
    void setStoredValue(int index, QVariant value);
    void setToOneRaw(int relationship, VLManagedObject* object);
    ToOne& resolvedToOne(int relationship) const;
    ToMany& loadedToMany(int relationship) const;

    // Kept small: a fetch makes hundreds of thousands of records, and each byte counts.
    VLManagedObjectContext* m_context;
    int m_entityIndex;
    qint64 m_primaryKey = 0;
    VLRecordValues m_values; // also knows the entity
    // One per relationship of the entity; most entities have one.
    mutable Link m_firstLink;
    std::unique_ptr<Link[]> m_moreLinks;
};
