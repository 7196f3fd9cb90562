#pragma once

#include <QString>

#include <memory>

// A failure reported by the history store: a domain, a code and the texts a user can be shown.
struct VLError
{
    QString domain;
    int code = 0;
    QString localizedDescription;
    QString localizedFailureReason;
    std::shared_ptr<const VLError> underlyingError;

    // One line for the log: Error Domain=<domain> Code=<code> "<description>" with the failure
    // reason and the underlying error when there are.
    [[nodiscard]] QString description() const;
};

namespace VLStoreErrors {

// Opening the store (held by the store controller for the application to show).
inline constexpr const char* kStoreOpenDomain = "YOUR_ERROR_DOMAIN";
inline constexpr int kFolderIsFile = 101;
inline constexpr int kStoreInitFailed = 9999;

// Everything else the store reports: SQLite failures, model and fetch errors.
inline constexpr const char* kStoreDomain = "VLStoreErrorDomain";
enum Code
{
    ModelInvalid = 1,      // the model resource cannot be read or is malformed
    StoreNotOpen = 2,      // no store attached to the context
    StoreFileUnusable = 3, // not a database, damaged, or not a store of this application
    StoreModelTooNew = 4,  // written by a later model than this program knows
    MigrationFailed = 5,   // the store could not be brought to the current model
    SQLiteFailure = 6,     // a statement failed
    UnknownEntity = 7,     // a fetch or insert named an entity the model lacks
    UnknownKey = 8,        // a predicate or sort named a key the entity lacks
};

} // namespace VLStoreErrors
