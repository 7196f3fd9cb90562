/*
 * Builds the history store in layers, each cached once made: the model read from the core bundle,
 * a coordinator that attaches the SQLite file in the application support folder, and the main
 * context bound to that coordinator. A failed layer caches nothing, so the next request retries.
 * The coordinator's reason is kept in m_coordinatorError, and managedObjectContext turns it into
 * the public storeError. Once a context exists, every change notice it emits leads straight to a
 * save.
 */
#include "core/store/VLCoreDataController.h"

#include "core/files/OBApplicationHelper.h"
#include "platform/PrivateFiles.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// Wraps an error of the store-open domain; the underlying error, when given, is copied into shared
// ownership so the result can be copied freely.
VLError openError(int code, const QString& description, const QString& reason = QString(),
                  std::optional<VLError> underlying = std::nullopt)
{
    VLError error{QLatin1String(VLStoreErrors::kStoreOpenDomain), code, description, reason,
                  nullptr};
    if (underlying)
        error.underlyingError = std::make_shared<const VLError>(*underlying);
    return error;
}

// Counts as the main thread while no application object exists, so code running before
// QCoreApplication is made still opens the store.
bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

VLCoreDataController* VLCoreDataController::sharedInstance()
{
    // Made once even when threads race; kept for the life of the process.
    static VLCoreDataController* const instance = [] {
        auto* controller = new VLCoreDataController;
        // A controller made on another thread is moved to the application's thread, so its change
        // handler runs there.
        if (QCoreApplication* app = QCoreApplication::instance(); app && !onMainThread())
            controller->moveToThread(app->thread());
        return controller;
    }();
    return instance;
}

VLCoreDataController::VLCoreDataController(QObject* parent) : QObject(parent)
{
    // The store's connection belongs to the thread that opens it: only the main thread does.
    if (onMainThread())
        managedObjectContext();
}

VLCoreDataController::~VLCoreDataController() = default;

QUrl VLCoreDataController::applicationFilesDirectory() const
{
    const QString folder = OBApplicationHelper::applicationSupportFolder();
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
}

std::shared_ptr<const VLManagedObjectModel> VLCoreDataController::managedObjectModel()
{
    // A failed read caches nothing, so a later call reads the resource again.
    if (!m_managedObjectModel) {
        if (auto model = VLManagedObjectModel::fromCoreBundle())
            m_managedObjectModel = std::make_shared<const VLManagedObjectModel>(std::move(*model));
    }
    return m_managedObjectModel;
}

std::shared_ptr<VLPersistentStoreCoordinator> VLCoreDataController::persistentStoreCoordinator()
{
    if (m_persistentStoreCoordinator)
        return m_persistentStoreCoordinator;
    // Cleared first so an error from an earlier attempt never outlives this one; a missing model
    // leaves it empty.
    m_coordinatorError.reset();

    const auto model = managedObjectModel();
    if (!model) {
        systemLog(QStringLiteral("%1:%2 No model to generate a store from")
                      .arg(QLatin1String(metaObject()->className()),
                           QLatin1String("persistentStoreCoordinator")));
        return nullptr;
    }

    const QString folder = applicationFilesDirectory().toLocalFile();
    if (folder.isEmpty()) {
        // Without a data folder the store would land in whatever folder the process runs in.
        m_coordinatorError = VLError{
            QLatin1String(VLStoreErrors::kStoreDomain), VLStoreErrors::StoreNotOpen,
            QStringLiteral("The system names no folder for application data"), QString(), nullptr};
        return nullptr;
    }
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir()) {
            m_coordinatorError = openError(
                VLStoreErrors::kFolderIsFile,
                QStringLiteral("Expected a folder to store application data, found a file (%1).")
                    .arg(folder));
            return nullptr;
        }
        // A folder an earlier version left open to others is closed: it holds the faxes sent.
        PrivateFiles::makeFolder(folder);
    } else if (!PrivateFiles::makeFolder(folder)) {
        m_coordinatorError = VLError{
            QLatin1String(VLStoreErrors::kStoreDomain), VLStoreErrors::StoreNotOpen,
            QStringLiteral("The folder %1 cannot be created").arg(folder), QString(), nullptr};
        return nullptr;
    }

    // The store file is opened only after the folder checks pass; on failure its error is kept and
    // the coordinator dropped, so the next call starts over.
    auto coordinator = std::make_shared<VLPersistentStoreCoordinator>(model);
    VLError error;
    if (!coordinator->addSQLiteStore(folder + QLatin1String("/Velcaro.sqlite"),
                                     VLPersistentStoreCoordinator::StoreOptions{}, &error)) {
        m_coordinatorError = error;
        return nullptr;
    }
    m_persistentStoreCoordinator = std::move(coordinator);
    return m_persistentStoreCoordinator;
}

VLManagedObjectContext* VLCoreDataController::managedObjectContext()
{
    if (m_managedObjectContext)
        return m_managedObjectContext.get();

    auto coordinator = persistentStoreCoordinator();
    if (!coordinator) {
        // A folder in the way is told as such; anything else as the store failing to start.
        if (m_coordinatorError && m_coordinatorError->code == VLStoreErrors::kFolderIsFile &&
            m_coordinatorError->domain == QLatin1String(VLStoreErrors::kStoreOpenDomain)) {
            m_storeError = m_coordinatorError;
        } else {
            // Example: a missing model leaves no coordinator error, so the result is code 9999
            // with no underlying error; a failing SQLite open gives 9999 with the SQLite error
            // beneath it.
            m_storeError = openError(
                VLStoreErrors::kStoreInitFailed, QStringLiteral("Failed to initialize the store"),
                QStringLiteral("There was an error building up the data file."),
                m_coordinatorError);
        }
        return nullptr;
    }
    auto context = std::make_unique<VLManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    m_managedObjectContext = std::move(context);
    // Connected only after the context is stored, since connectContext reads
    // m_managedObjectContext.
    connectContext();
    // A successful open clears the error of any earlier attempt.
    m_storeError.reset();
    return m_managedObjectContext.get();
}

void VLCoreDataController::connectContext()
{
    if (m_managedObjectContext) {
        connect(m_managedObjectContext.get(), &VLManagedObjectContext::objectsDidChange, this,
                &VLCoreDataController::handleManagedObjectContextChange);
    }
}

void VLCoreDataController::handleManagedObjectContextChange()
{
    saveMainContext();
}

// False both without a context and when the save fails; a failure is only logged.
bool VLCoreDataController::saveMainContext()
{
    if (!m_managedObjectContext)
        return false;
    VLError error;
    if (!m_managedObjectContext->save(&error)) {
        systemLog(
            QStringLiteral("Could not save background context due to %1").arg(error.description()));
        return false;
    }
    return true;
}

// Replaces, and so destroys, any previous context, then connects the new one for autosave; a null
// context leaves saving off. The stored errors are left as they were.
void VLCoreDataController::setManagedObjectContext(std::unique_ptr<VLManagedObjectContext> context)
{
    m_managedObjectContext = std::move(context);
    connectContext();
}

void VLCoreDataController::setManagedObjectModel(std::shared_ptr<const VLManagedObjectModel> model)
{
    m_managedObjectModel = std::move(model);
}

void VLCoreDataController::setPersistentStoreCoordinator(
    std::shared_ptr<VLPersistentStoreCoordinator> coordinator)
{
    m_persistentStoreCoordinator = std::move(coordinator);
}
