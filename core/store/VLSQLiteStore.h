#pragma once

#include "core/store/VLError.h"
#include "core/store/VLManagedObjectModel.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

struct sqlite3;

// The SQLite file behind a coordinator: opening with its checks and migration, the table
// layout, and prepared statements for the context. Every table has the key column "Z_PK",
// then one column per attribute and one per to-one relationship (the destination's key).
class VLSQLiteStore
{
public:
    static std::unique_ptr<VLSQLiteStore> open(const QString& path,
                                               std::shared_ptr<const VLManagedObjectModel> model,
                                               bool migrate, VLError* error);
    ~VLSQLiteStore();
    VLSQLiteStore(const VLSQLiteStore&) = delete;
    VLSQLiteStore& operator=(const VLSQLiteStore&) = delete;

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] const VLManagedObjectModel& model() const { return *m_model; }
    [[nodiscard]] QSqlDatabase database() const;
    // SQLite's own handle of the same connection, for reading many rows at once.
    [[nodiscard]] sqlite3* handle() const { return m_handle; }

    // The columns read for a record of the entity, in this order: "Z_PK", the attributes,
    // the to-one relationships (absent ones as NULL).
    [[nodiscard]] QString selectColumns(int entityIndex) const;
    [[nodiscard]] const QList<int>& toOneRelationships(int entityIndex) const
    {
        return m_toOne.at(entityIndex);
    }

    // A statement prepared once and kept; none (with the error filled in) when it cannot be.
    QSqlQuery* preparedQuery(const QString& sql, VLError* error);

    static QString quoted(const QString& identifier);
    static VLError errorFrom(const QSqlError& sqlError, const QString& what);

    static constexpr const char* kModelVersionKey = "modelVersion";

private:
    VLSQLiteStore() = default;
    bool check(VLError* error, bool& isNewStore, int& storedVersion);
    bool bringUpToModel(bool isNewStore, int storedVersion, VLError* error);

    QString m_path;
    QString m_connectionName;
    sqlite3* m_handle = nullptr;
    std::shared_ptr<const VLManagedObjectModel> m_model;
    QList<QList<int>> m_toOne;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
};
