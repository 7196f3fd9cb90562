#pragma once

#include "core/store/VLError.h"
#include "core/store/VLFetchRequest.h"
#include "core/store/VLManagedObject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

class VLSQLiteStatement;
class VLPersistentStoreCoordinator;

// The records of the history store that the program works with: inserts by entity name,
// fetches, deletions and change tracking. Changes are reported once per event-loop turn through
// objectsDidChange; save() writes every unsaved change in one transaction. Confined to the
// thread that made it (the main thread).
class VLManagedObjectContext : public QObject
{
    Q_OBJECT

public:
    explicit VLManagedObjectContext(QObject* parent = nullptr);
    ~VLManagedObjectContext() override;

    void setPersistentStoreCoordinator(std::shared_ptr<VLPersistentStoreCoordinator> coordinator);
    [[nodiscard]] const std::shared_ptr<VLPersistentStoreCoordinator>&
    persistentStoreCoordinator() const
    {
        return m_coordinator;
    }

    // A new record of the named entity ("Fax", "Connection"), owned by the context; none for an
    // entity the model lacks or without a store.
    VLManagedObject* insertNewObjectForEntityForName(const QString& entityName);
    template<class T> T* insertNewObject()
    {
        return qobject_cast<T*>(insertNewObjectForEntityForName(QLatin1String(T::kEntityName)));
    }

    // None, with the error filled in, when the fetch fails; otherwise the records (possibly
    // none). A record fetched twice is the same object.
    std::optional<QList<VLManagedObject*>> executeFetchRequest(const VLFetchRequest& request,
                                                               VLError* error = nullptr);
    template<class T>
    std::optional<QList<T*>> fetchObjects(const VLFetchRequest& request, VLError* error = nullptr)
    {
        const auto objects = executeFetchRequest(request, error);
        if (!objects)
            return std::nullopt;
        QList<T*> typed;
        typed.reserve(objects->size());
        for (VLManagedObject* object : *objects)
            typed.append(static_cast<T*>(object));
        return typed;
    }

    // Marks the record deleted; relationships follow the model's delete rules (a fax's
    // connections go with it). The object is destroyed once the deletion is saved (or at once
    // reported, for a record never saved).
    void deleteObject(VLManagedObject* object);

    [[nodiscard]] bool hasChanges() const;
    [[nodiscard]] QList<VLManagedObject*> insertedObjects() const;
    [[nodiscard]] QList<VLManagedObject*> updatedObjects() const;
    [[nodiscard]] QList<VLManagedObject*> deletedObjects() const;

    // Writes every unsaved change in one transaction. On failure nothing is written and the
    // changes stay for the next save.
    bool save(VLError* error = nullptr);

    // Reports the changes made since the last report through objectsDidChange now rather than
    // at the end of the event-loop turn. Does nothing when there are none.
    void processPendingChanges();

Q_SIGNALS:
    // Once per event-loop turn in which records were inserted, changed or deleted. Deleted
    // records are still valid while the signal is delivered.
    void objectsDidChange(const QList<VLManagedObject*>& inserted,
                          const QList<VLManagedObject*>& updated,
                          const QList<VLManagedObject*>& deleted);
    // After every successful save.
    void didSave();

private:
    friend class VLManagedObject;
    struct Private;

    [[nodiscard]] const VLManagedObjectModel& model() const;
    void noteChanged(VLManagedObject* object);
    void scheduleReport();
    void destroyObject(VLManagedObject* object);
    [[nodiscard]] bool isInsertedObject(const VLManagedObject* object) const;
    [[nodiscard]] bool isUpdatedObject(const VLManagedObject* object) const;
    [[nodiscard]] bool isDeletedObject(const VLManagedObject* object) const;
    // The registered record of the row's key, or a new one made from the row ("Z_PK", the
    // attributes, the to-one relationships); `made` tells which.
    VLManagedObject* objectFromRow(int entityIndex, const VLSQLiteStatement& row, bool* made);
    VLManagedObject* makeObject(int entityIndex);
    VLManagedObject* registeredObject(int entityIndex, qint64 primaryKey) const;
    VLManagedObject* objectForPrimaryKey(int entityIndex, qint64 primaryKey);
    void loadToMany(const QList<VLManagedObject*>& owners, int relationship);

    std::shared_ptr<VLPersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<Private> d;
};
