#pragma once

#include "core/store/VLManagedObjectModel.h"
#include "core/store/VLRecordValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVarLengthArray>

#include <optional>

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
    [[nodiscard]] const VLEntityDescription& entity() const { return *m_entity; }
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
    void addToManyObject(const QString& relationship, VLManagedObject* object);
    void removeToManyObject(const QString& relationship, VLManagedObject* object);

private:
    friend class VLManagedObjectContext;
    friend class VLPredicate;

    struct ToOne
    {
        VLManagedObject* object = nullptr;
        qint64 primaryKey = 0; // as stored; resolved to `object` on first access
        bool resolved = true;
    };
    struct ToMany
    {
        QList<VLManagedObject*> objects;
        bool loaded = true;
        bool loading = false; // while the context reads it
    };
    // The state of one relationship: `one` for a to-one, `many` for a to-many relationship.
    struct Link
    {
        ToOne one;
        ToMany many;
    };

    // Values in stored form: integers and booleans as qint64, dates as milliseconds since the
    // epoch (UTC), texts and data as they are; an invalid QVariant for absence.
    void setStoredValue(int index, QVariant value);
    void setToOneRaw(int relationship, VLManagedObject* object);
    ToOne& resolvedToOne(int relationship) const;
    ToMany& loadedToMany(int relationship) const;

    VLManagedObjectContext* m_context;
    const VLEntityDescription* m_entity;
    int m_entityIndex;
    qint64 m_primaryKey = 0;
    // Kept small: a fetch makes hundreds of thousands of records, and each byte counts.
    VLRecordValues m_values;
    mutable QVarLengthArray<Link, 1> m_links; // one per relationship of the entity
};
