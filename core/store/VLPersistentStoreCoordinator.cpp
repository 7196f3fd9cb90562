/*
 * Opens the coordinator's single SQLite store for its model and reports the open store's path.
 */
#include "core/store/VLPersistentStoreCoordinator.h"

#include "core/store/VLSQLiteStore.h"

VLPersistentStoreCoordinator::VLPersistentStoreCoordinator(
    std::shared_ptr<const VLManagedObjectModel> model)
    : m_model(std::move(model))
{}

VLPersistentStoreCoordinator::~VLPersistentStoreCoordinator() = default;

bool VLPersistentStoreCoordinator::addSQLiteStore(const QString& path, const StoreOptions& options,
                                                  VLError* error)
{
    // Refused when a store is already open or the coordinator was given no model; any open store
    // is left as it is.
    if (m_store || !m_model) {
        if (error) {
            *error =
                VLError{QLatin1String(VLStoreErrors::kStoreDomain), VLStoreErrors::StoreNotOpen,
                        QStringLiteral("The coordinator has a store already or no model"),
                        QString(), nullptr};
        }
        return false;
    }
    // Migration is asked of the store only when both options are set. A failed open leaves m_store
    // empty, so a later call may try again.
    m_store = VLSQLiteStore::open(path, m_model,
                                  options.migratePersistentStoresAutomatically &&
                                      options.inferMappingModelAutomatically,
                                  error);
    return m_store != nullptr;
}

QString VLPersistentStoreCoordinator::storePath() const
{
    return m_store ? m_store->path() : QString();
}
