#pragma once

#include "core/store/VLError.h"
#include "core/store/VLManagedObjectContext.h"
#include "core/store/VLManagedObjectModel.h"
#include "core/store/VLPersistentStoreCoordinator.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

// The history store's controller: the model, the SQLite store "Velcaro.sqlite" in the
// application support folder and the one main context, each made on first use. Saves the
// context at the end of every event-loop turn in which records changed.
class VLCoreDataController : public QObject
{
    Q_OBJECT

public:
    // The process's controller, made on the first call (safe from any thread). Made on the
    // main thread it opens the store at once; made elsewhere it waits for the first request
    // for the context, which belongs on the main thread.
    static VLCoreDataController* sharedInstance();

    explicit VLCoreDataController(QObject* parent = nullptr);
    ~VLCoreDataController() override;

    // None while the store cannot be opened; every request then tries again.
    VLManagedObjectContext* managedObjectContext();
    // None when the model resource is missing or unreadable.
    std::shared_ptr<const VLManagedObjectModel> managedObjectModel();
    // None while the store cannot be opened.
    std::shared_ptr<VLPersistentStoreCoordinator> persistentStoreCoordinator();

    [[nodiscard]] QUrl applicationFilesDirectory() const;

    void handleManagedObjectContextChange();
    // Saves the context; a failure is logged and the changes stay for the next save. False
    // when the changes could not be written.
    bool saveMainContext();

    void setManagedObjectContext(std::unique_ptr<VLManagedObjectContext> context);
    void setManagedObjectModel(std::shared_ptr<const VLManagedObjectModel> model);
    void setPersistentStoreCoordinator(std::shared_ptr<VLPersistentStoreCoordinator> coordinator);

    // Why the store could not be opened at the last attempt (domain "YOUR_ERROR_DOMAIN", code
    // 101 or 9999), for the application to show; none after a successful open.
    [[nodiscard]] std::optional<VLError> storeError() const { return m_storeError; }

private:
    void connectContext();

    std::unique_ptr<VLManagedObjectContext> m_managedObjectContext;
    std::shared_ptr<const VLManagedObjectModel> m_managedObjectModel;
    std::shared_ptr<VLPersistentStoreCoordinator> m_persistentStoreCoordinator;
    std::optional<VLError> m_storeError;
    std::optional<VLError> m_coordinatorError; // why the last coordinator attempt failed
};
