/*
 * Opens a SQLite store file for a managed-object model on a Qt SQL connection with its own name,
 * then checks the file and creates or extends tables to match the model. open() runs check() and
 * then bringUpToModel(), and nothing is written until check() passes. Each entity maps to a table
 * with Z_PK, one column per attribute and one INTEGER column per to-one relationship; m_toOne
 * lists those relationships for each entity. The driver's raw sqlite3 handle is kept for direct
 * statements. Prepared QSqlQuery objects are cached by SQL text and cleared before the connection
 * is removed.
 */
#include "core/store/VLSQLiteStore.h"

#include "core/store/VLStoredValue.h"
#include "platform/PrivateFiles.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

namespace {

VLError storeError(int code, const QString& text, const QString& reason = QString())
{
    return VLError{QLatin1String(VLStoreErrors::kStoreDomain), code, text, reason, nullptr};
}

// error may be null; when it is set, the failing SQL becomes the error's reason.
bool exec(QSqlQuery& query, const QString& sql, VLError* error)
{
    if (query.exec(sql))
        return true;
    if (error)
        *error = VLSQLiteStore::errorFrom(query.lastError(), sql);
    return false;
}

} // namespace

QString VLSQLiteStore::quoted(const QString& identifier)
{
    // Model names are plain identifiers (checked when the model is read); quoting keeps words
    // such as "date" from being read as keywords.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

VLError VLSQLiteStore::errorFrom(const QSqlError& sqlError, const QString& what)
{
    return storeError(VLStoreErrors::SQLiteFailure, sqlError.text(), what);
}

std::unique_ptr<VLSQLiteStore>
VLSQLiteStore::open(const QString& path, std::shared_ptr<const VLManagedObjectModel> model,
                    bool migrate, VLError* error)
{
    // A missing path is accepted as a new store. An existing path that is not a regular file is
    // rejected before any connection is made.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = storeError(VLStoreErrors::StoreFileUnusable,
                                QStringLiteral("The store %1 is not a file").arg(path));
        return nullptr;
    }

    // Gives each store a distinct connection name, since Qt keeps SQL connections by name. The
    // first store gets "VLSQLiteStore-0", and the atomic counter keeps names unique across
    // threads.
    static QAtomicInteger<int> counter;
    std::unique_ptr<VLSQLiteStore> store(new VLSQLiteStore);
    store->m_path = path;
    store->m_model = std::move(model);
    store->m_connectionName = QStringLiteral("VLSQLiteStore-%1").arg(counter.fetchAndAddRelaxed(1));
    // One list per entity, in entities() order, holding the indexes of its to-one relationships;
    // relationships [to-many, to-one, to-one] give [1, 2].
    for (const VLEntityDescription& entity : store->m_model->entities()) {
        QList<int> toOne;
        for (int i = 0; i < entity.relationships.size(); ++i) {
            if (!entity.relationships.at(i).toMany)
                toOne.append(i);
        }
        store->m_toOne.append(toOne);
    }

    {
        // This copy of the connection ends with the enclosing block, so it does not outlive the
        // function. Qt's removeDatabase expects no copies left in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->m_connectionName);
        db.setDatabaseName(path);
        // SQLite gives its journal, write-ahead log and shared-memory file the store's own
        // mode: a store made private here keeps them private too, whatever the umask.
        PrivateFiles::prepareFile(path);
        for (const QLatin1String suffix :
             {QLatin1String("-wal"), QLatin1String("-shm"), QLatin1String("-journal")})
            PrivateFiles::restrict(path + suffix);
        if (!db.open()) {
            if (error)
                *error = errorFrom(db.lastError(), path);
            return nullptr; // the destructor removes the connection
        }
        // The driver handle comes back as a QVariant. Its type name is checked before the cast;
        // otherwise m_handle stays null and open fails below.
        const QVariant handle = db.driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            store->m_handle = *static_cast<sqlite3* const*>(handle.constData());
        if (!store->m_handle) {
            if (error)
                *error = storeError(VLStoreErrors::SQLiteFailure,
                                    QStringLiteral("The SQLite driver gives no connection handle"));
            return nullptr;
        }
    }

    // Nothing is written before the checks pass, so an unusable file stays exactly as it was.
    bool isNewStore = false;
    int storedVersion = 0;
    // check() reports whether the file has no tables yet and which model version it records.
    // Stores written by a newer model are already rejected there.
    if (!store->check(error, isNewStore, storedVersion))
        return nullptr;
    // An older store is changed only when the caller allows migration.
    if (!isNewStore && storedVersion < store->m_model->version() && !migrate) {
        if (error)
            *error = storeError(VLStoreErrors::MigrationFailed,
                                QStringLiteral("The store was written with an earlier model"));
        return nullptr;
    }
    if (!store->bringUpToModel(isNewStore, storedVersion, error))
        return nullptr;
    return store;
}

VLSQLiteStore::~VLSQLiteStore()
{
    // The cached queries are dropped first, so no QSqlQuery still uses the connection when it is
    // closed and removed.
    m_statements.clear();
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QSqlDatabase VLSQLiteStore::database() const
{
    // Passing false looks up the named connection without reopening it.
    return QSqlDatabase::database(m_connectionName, false);
}

// Checks run from cheapest to strictest: the schema must be readable, the metadata table must
// exist, quick_check must pass, and the recorded version must be present and not above the
// model's.
bool VLSQLiteStore::check(VLError* error, bool& isNewStore, int& storedVersion)
{
    QSqlQuery query(database());
    const auto unusable = [&](const QString& why) {
        if (error) {
            *error = storeError(VLStoreErrors::StoreFileUnusable,
                                QStringLiteral("The store %1 cannot be used").arg(m_path), why);
        }
        return false;
    };

    // Reading the schema fails for a file that is not a database.
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return unusable(query.lastError().text());
    QSet<QString> tables;
    while (query.next())
        tables.insert(query.value(0).toString());
    if (query.lastError().isValid())
        return unusable(query.lastError().text());

    // A file with no tables, including one SQLite has just created, counts as a new store.
    if (tables.isEmpty()) {
        isNewStore = true;
        return true;
    }
    if (!tables.contains(QStringLiteral("Z_METADATA")))
        return unusable(QStringLiteral("The file holds a database of another program"));

    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next())
        return unusable(query.lastError().text());
    // quick_check returns a single "ok" row for a sound file; any other first row describes a
    // problem and becomes the reason.
    if (query.value(0).toString() != QLatin1String("ok"))
        return unusable(query.value(0).toString());
    // Ends the read before the same query object is prepared again.
    query.finish();

    if (!query.prepare(QStringLiteral("SELECT value FROM Z_METADATA WHERE key = ?")))
        return unusable(query.lastError().text());
    query.addBindValue(QLatin1String(kModelVersionKey));
    if (!query.exec())
        return unusable(query.lastError().text());
    if (!query.next())
        return unusable(QStringLiteral("The store records no model version"));
    // A stored value that is not a number reads as version 0.
    storedVersion = query.value(0).toInt();
    query.finish();
    // A newer store gets its own error code, distinct from an unusable file.
    if (storedVersion > m_model->version()) {
        if (error) {
            *error = storeError(
                VLStoreErrors::StoreModelTooNew,
                QStringLiteral("The store %1 was written by a later version").arg(m_path));
        }
        return false;
    }
    return true;
}

bool VLSQLiteStore::bringUpToModel(bool isNewStore, int storedVersion, VLError* error)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    // WAL: a save is one append to the log, and a process killed after a save keeps it.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next() ||
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (error)
            *error = errorFrom(query.lastError(), QStringLiteral("journal_mode=WAL"));
        return false;
    }
    query.finish();
    // synchronous applies per connection, so it is set again on every open.
    if (!exec(query, QStringLiteral("PRAGMA synchronous=NORMAL"), error))
        return false;

    // Which columns exist already, and with which declared types.
    QList<QHash<QString, QString>> existing;
    for (const VLEntityDescription& entity : m_model->entities()) {
        QHash<QString, QString> columns;
        if (!isNewStore) {
            if (!exec(query, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(entity.name)),
                      error))
                return false;
            while (query.next())
                columns.insert(query.value(1).toString(), query.value(2).toString().toUpper());
        }
        existing.append(columns);
    }

    QStringList statements;
    if (isNewStore) {
        statements << QStringLiteral("CREATE TABLE Z_METADATA (key TEXT PRIMARY KEY, value)");
    }
    for (int e = 0; e < m_model->entities().size(); ++e) {
        const VLEntityDescription& entity = m_model->entities().at(e);
        QList<QPair<QString, QString>> wanted; // column, declared type
        for (const VLAttributeDescription& attribute : entity.attributes)
            wanted.append({attribute.name, VLStoredValue::sqlType(attribute.type)});
        for (int r : m_toOne.at(e))
            wanted.append({entity.relationships.at(r).name, QStringLiteral("INTEGER")});

        const QHash<QString, QString>& columns = existing.at(e);
        // No existing columns means the whole table is created.
        if (columns.isEmpty()) {
            QStringList definitions{QStringLiteral("Z_PK INTEGER PRIMARY KEY")};
            for (const auto& [name, type] : wanted)
                definitions << quoted(name) + QLatin1Char(' ') + type;
            statements << QStringLiteral("CREATE TABLE %1 (%2)")
                              .arg(quoted(entity.name), definitions.join(QLatin1String(", ")));
        } else {
            // Only missing columns are added. Columns the model no longer has stay in the table.
            for (const auto& [name, type] : wanted) {
                const auto found = columns.constFind(name);
                if (found == columns.constEnd()) {
                    statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                      .arg(quoted(entity.name), quoted(name), type);
                } else if (*found != type) {
                    // A changed type cannot be inferred; the file stays untouched.
                    if (error) {
                        *error = storeError(VLStoreErrors::MigrationFailed,
                                            QStringLiteral("%1.%2 changed its type from %3 to %4")
                                                .arg(entity.name, name, *found, type));
                    }
                    return false;
                }
            }
        }
        for (const VLAttributeDescription& attribute : entity.attributes) {
            if (attribute.indexed) {
                // Index names follow Z_<entity>_<attribute>, so attribute date of entity Note
                // gives "Z_Note_date". IF NOT EXISTS makes repeating them harmless.
                statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                  .arg(quoted(QStringLiteral("Z_%1_%2").arg(entity.name,
                                                                            attribute.name)),
                                       quoted(entity.name), quoted(attribute.name));
            }
        }
        for (int r : m_toOne.at(e)) {
            const QString name = entity.relationships.at(r).name;
            statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                              .arg(quoted(QStringLiteral("Z_%1_%2").arg(entity.name, name)),
                                   quoted(entity.name), quoted(name));
        }
    }

    // Reopening a store of the current version yields only CREATE INDEX statements, so it returns
    // here without a transaction or any write.
    const bool changesSchema =
        isNewStore || storedVersion != m_model->version() ||
        std::any_of(statements.cbegin(), statements.cend(),
                    [](const QString& s) { return !s.startsWith(QLatin1String("CREATE INDEX")); });
    if (!changesSchema) {
        // Indexes of the current model exist already in a store of the current version.
        return true;
    }

    if (!db.transaction()) {
        if (error)
            *error = errorFrom(db.lastError(), QStringLiteral("BEGIN"));
        return false;
    }
    // Undoes every statement of this run and relabels a plain SQLite failure as a failed
    // migration; other error codes are kept.
    const auto rollback = [&]() {
        query.finish();
        db.rollback();
        if (error && error->code == VLStoreErrors::SQLiteFailure)
            error->code = VLStoreErrors::MigrationFailed;
        return false;
    };
    for (const QString& statement : std::as_const(statements)) {
        if (!exec(query, statement, error))
            return rollback();
    }
    if (!query.prepare(
            QStringLiteral("INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES (?, ?)")))
        return rollback();
    query.addBindValue(QLatin1String(kModelVersionKey));
    query.addBindValue(m_model->version());
    if (!query.exec()) {
        if (error)
            *error = errorFrom(query.lastError(), QStringLiteral("Z_METADATA"));
        return rollback();
    }
    // The version is written both to Z_METADATA, where check() reads it, and to SQLite's
    // user_version.
    if (!exec(query, QStringLiteral("PRAGMA user_version = %1").arg(m_model->version()), error))
        return rollback();
    query.finish();
    if (!db.commit()) {
        if (error)
            *error = errorFrom(db.lastError(), QStringLiteral("COMMIT"));
        return rollback();
    }
    return true;
}

// Columns come in a fixed order: Z_PK, then attributes, then to-one relationships. With 2
// attributes and 1 to-one relationship, Z_PK is column 0, the attributes are 1 and 2, and the
// relationship is 3.
QString VLSQLiteStore::selectColumns(int entityIndex) const
{
    const VLEntityDescription& entity = m_model->entities().at(entityIndex);
    QStringList columns{QStringLiteral("Z_PK")};
    for (const VLAttributeDescription& attribute : entity.attributes)
        columns << quoted(attribute.name);
    for (int r : m_toOne.at(entityIndex))
        columns << quoted(entity.relationships.at(r).name);
    return columns.join(QLatin1String(", "));
}

// Cached by exact SQL text. A failed prepare is not cached, so the next call tries again. Each
// query is held by a shared_ptr, so the returned pointer stays valid across later inserts until
// the destructor clears m_statements.
QSqlQuery* VLSQLiteStore::preparedQuery(const QString& sql, VLError* error)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        auto query = std::make_shared<QSqlQuery>(database());
        if (!query->prepare(sql)) {
            if (error)
                *error = errorFrom(query->lastError(), sql);
            return nullptr;
        }
        it = m_statements.insert(sql, query);
    }
    return it->get();
}
