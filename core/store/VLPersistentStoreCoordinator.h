#pragma once

#include "core/store/VLError.h"
#include "core/store/VLManagedObjectModel.h"

#include <QString>

#include <memory>

class VLSQLiteStore;

// Holds the one SQLite store file of the history store and the model it follows.
class VLPersistentStoreCoordinator
{
public:
    explicit VLPersistentStoreCoordinator(std::shared_ptr<const VLManagedObjectModel> model);
    ~VLPersistentStoreCoordinator();
    VLPersistentStoreCoordinator(const VLPersistentStoreCoordinator&) = delete;
    VLPersistentStoreCoordinator& operator=(const VLPersistentStoreCoordinator&) = delete;

    struct StoreOptions
    {
        // Bring a store written with an earlier model up to this one: added entities become
        // tables, added attributes columns; every row is kept.
        bool migratePersistentStoresAutomatically = true;
        bool inferMappingModelAutomatically = true;
    };

    // Opens (or creates) the SQLite store at `path`. A file that is not a database, is damaged,
    // is not a store of this application or was written by a later model is left untouched and
    // the call fails. Only one store per coordinator.
    bool addSQLiteStore(const QString& path, const StoreOptions& options, VLError* error = nullptr);

    [[nodiscard]] const std::shared_ptr<const VLManagedObjectModel>& managedObjectModel() const
    {
        return m_model;
    }
    [[nodiscard]] bool hasStore() const { return m_store != nullptr; }
    [[nodiscard]] QString storePath() const;
    // The open store, none before addSQLiteStore succeeded. For the context.
    [[nodiscard]] VLSQLiteStore* store() const { return m_store.get(); }

private:
    std::shared_ptr<const VLManagedObjectModel> m_model;
    std::unique_ptr<VLSQLiteStore> m_store;
};
