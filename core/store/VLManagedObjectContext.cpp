/*
 * Tracks the records of one context through insertion, change and deletion, writes those changes
 * to the SQLite store in one transaction, and reads records back by key, by fetch request or
 * through to-many relationships. The change sets (inserted, updated, deleted, discarded) drive
 * save, while separate report sets collect what objectsDidChange will announce; scheduleReport
 * queues processPendingChanges once per event-loop turn to send them. A per-entity registry maps
 * primary keys to live records, and objectFromRow reuses a registered record before making a new
 * one, so repeated reads of a row return the same record. Fetches compile the predicate to SQL
 * where they can and otherwise evaluate it in memory, then merge unsaved changes before sorting
 * and limiting. setPersistentStoreCoordinator must come first, since most paths read the model and
 * the store.
 */
#include "core/store/VLManagedObjectContext.h"

#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLObjectRegistry.h"
#include "core/store/VLPersistentStoreCoordinator.h"
#include "core/store/VLPredicateNode.h"
#include "core/store/VLSQLiteStatement.h"
#include "core/store/VLSQLiteStore.h"
#include "core/store/VLStoredValue.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Insertion-ordered set of records.
struct ObjectSet
{
    // The list keeps insertion order for save and for reports, and the set answers membership
    // without a scan; add and remove keep both holding the same members.
    QList<VLManagedObject*> list;
    QSet<const VLManagedObject*> set;

    // A second add of the same record is ignored, so the record keeps its first position in the
    // list.
    void add(VLManagedObject* object)
    {
        if (!set.contains(object)) {
            set.insert(object);
            list.append(object);
        }
    }
    // Returns whether the record was present; removeOne scans the list, so removal costs time
    // linear in its size.
    bool remove(VLManagedObject* object)
    {
        if (!set.remove(object))
            return false;
        list.removeOne(object);
        return true;
    }
    [[nodiscard]] bool contains(const VLManagedObject* object) const
    {
        return set.contains(object);
    }
    [[nodiscard]] bool isEmpty() const { return list.isEmpty(); }
    void clear()
    {
        list.clear();
        set.clear();
    }
};

// Beyond this many owners, loading a relationship reads the destination table once rather than
// in batches of keys.
constexpr int kWholeTableThreshold = 1000;
// Keys bound per IN (...) statement. For example, 800 owners are read in two statements of 500 and
// 300 keys, while 1200 owners exceed kWholeTableThreshold and are read in one scan.
constexpr int kKeyBatch = 500;

// Wraps a code and message as an error of the store domain, with the remaining fields left empty.
VLError contextError(int code, const QString& text)
{
    return VLError{QLatin1String(VLStoreErrors::kStoreDomain), code, text, QString(), nullptr};
}

// Depth-first, keeping duplicates; the fetch uses the result to reject a key the entity lacks
// before compileSql indexes attributes by it.
void collectKeys(const VLPredicate::Node& node, QStringList& keys)
{
    if (node.kind == VLPredicate::Node::Kind::Comparison)
        keys.append(node.key);
    for (const VLPredicate& child : node.children)
        collectKeys(child.node(), keys);
}

// The predicate as an SQL condition with bound values, or false when part of it can only be
// evaluated in memory (case- or diacritic-insensitive tests, substrings of non-text values).
// Every condition yields 0 or 1, never NULL, so NOT matches the in-memory evaluation.
bool compileSql(const VLPredicate::Node& node, const VLEntityDescription& entity, QString& sql,
                QVariantList& binds)
{
    using Kind = VLPredicate::Node::Kind;
    using Op = VLPredicate::Operator;
    // Constant and compound nodes write their text and return here; only a Comparison continues to
    // the code after the switch.
    switch (node.kind) {
    case Kind::Constant:
        sql += node.constant ? QLatin1String("1") : QLatin1String("0");
        return true;
    case Kind::And:
    case Kind::Or: {
        // An empty AND is true and an empty OR is false, written as literals so the output never
        // contains empty parentheses.
        if (node.children.isEmpty()) {
            sql += node.kind == Kind::And ? QLatin1String("1") : QLatin1String("0");
            return true;
        }
        sql += QLatin1Char('(');
        for (int i = 0; i < node.children.size(); ++i) {
            if (i > 0)
                sql += node.kind == Kind::And ? QLatin1String(" AND ") : QLatin1String(" OR ");
            // One child that needs memory evaluation abandons the whole condition; sql and binds
            // are then left partly written, and the caller uses the text only when true is
            // returned.
            if (!compileSql(node.children.at(i).node(), entity, sql, binds))
                return false;
        }
        sql += QLatin1Char(')');
        return true;
    }
    case Kind::Not:
        sql += QLatin1String("NOT ");
        // The operand of NOT is taken as the node's first child.
        return compileSql(node.children.constFirst().node(), entity, sql, binds);
    case Kind::Comparison:
        break;
    }

    // The key must be an attribute of the entity; executeFetchRequest checks every comparison key
    // through collectKeys before compiling, so the index is not negative here.
    const int index = entity.attributeIndex(node.key);
    const VLAttributeType type = entity.attributes.at(index).type;
    const QString column = VLSQLiteStore::quoted(node.key);
    // Any comparison option, such as case- or diacritic-insensitivity, sends the whole predicate
    // to memory.
    if (node.options != VLPredicate::NoOption)
        return false;
    // Both guard with IS NOT NULL, so an absent value yields 0 rather than NULL. BeginsWith
    // compares a prefix as long as the value: for "ab" against "abc", substr("abc", 1, 2) is "ab",
    // giving 1.
    if (node.op == Op::Contains || node.op == Op::BeginsWith) {
        if (type != VLAttributeType::String || node.value.metaType().id() != QMetaType::QString)
            return false;
        if (node.op == Op::Contains) {
            sql += QStringLiteral("(%1 IS NOT NULL AND instr(%1, ?) > 0)").arg(column);
            binds << node.value;
        } else {
            sql += QStringLiteral("(%1 IS NOT NULL AND substr(%1, 1, length(?)) = ?)").arg(column);
            binds << node.value << node.value;
        }
        return true;
    }
    // An empty result means the value has no stored form for this attribute type, so no row can
    // equal it: Equal compiles to 0 and NotEqual to 1.
    const auto stored = VLStoredValue::fromPublic(type, node.value);
    if (!stored) {
        sql += node.op == Op::NotEqual ? QLatin1String("1") : QLatin1String("0");
        return true;
    }
    // IS and IS NOT treat NULL as an ordinary value, so comparing with an absent value matches
    // absent columns and the result is never NULL.
    if (node.op == Op::Equal || node.op == Op::NotEqual) {
        sql +=
            QStringLiteral("(%1 %2 ?)")
                .arg(column, node.op == Op::Equal ? QLatin1String("IS") : QLatin1String("IS NOT"));
        binds << *stored;
        return true;
    }
    // Ordering against absence matches no row.
    if (!stored->isValid()) {
        sql += QLatin1String("0");
        return true;
    }
    // Any operator other than Less, LessOrEqual and Greater is written as ">=".
    const char* op = node.op == Op::Less          ? "<"
                     : node.op == Op::LessOrEqual ? "<="
                     : node.op == Op::Greater     ? ">"
                                                  : ">=";
    // Absent columns are excluded first, so the comparison yields 0 instead of NULL and NOT stays
    // correct.
    sql += QStringLiteral("(%1 IS NOT NULL AND %1 %2 ?)").arg(column, QLatin1String(op));
    binds << *stored;
    return true;
}

} // namespace

// Holds the context's model, its per-entity registries and every change and report set.
struct VLManagedObjectContext::Private
{
    std::shared_ptr<const VLManagedObjectModel> model;
    // Models of earlier coordinators, kept while records may still point into them.
    QList<std::shared_ptr<const VLManagedObjectModel>> retiredModels;
    // Indexed by entity index and resized to the entity count whenever a coordinator is set.
    std::vector<VLObjectRegistry> registry; // per entity
    // inserted holds new, unsaved records; updated holds saved records changed since the last
    // save; deleted holds saved records whose rows the next save removes.
    ObjectSet inserted, updated, deleted;
    ObjectSet discarded; // inserted, then deleted before any save
    // What the next objectsDidChange will announce; these are cleared every turn, independently of
    // save.
    ObjectSet reportInserted, reportUpdated, reportDeleted;
    // Records to detach once the report has gone out; these are never-saved deletions, which save
    // never handles.
    QList<VLManagedObject*> destroyAfterReport;
    // True while a processPendingChanges call is queued, so any number of changes in one turn
    // produce a single report.
    bool reportScheduled = false;

    [[nodiscard]] VLSQLiteStore* store(const VLManagedObjectContext* q) const
    {
        return q->m_coordinator ? q->m_coordinator->store() : nullptr;
    }
};

VLManagedObjectContext::VLManagedObjectContext(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{}

// The child list is copied first because deleting a child removes it from children() during the
// loop.
VLManagedObjectContext::~VLManagedObjectContext()
{
    // Records are children of the context; their destructors need nothing of it.
    const QList<QObject*> records = children();
    for (QObject* child : records)
        delete child;
}

// The old model is retired rather than dropped because existing records still reach entity
// descriptions through it. Clearing the registry means rows read from the new store make fresh
// records instead of reusing old ones. Passing null leaves no model and no store, so inserts
// return null and fetches fail.
void VLManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<VLPersistentStoreCoordinator> coordinator)
{
    if (d->model)
        d->retiredModels.append(d->model);
    m_coordinator = std::move(coordinator);
    d->model = m_coordinator ? m_coordinator->managedObjectModel() : nullptr;
    d->registry.clear();
    if (d->model)
        d->registry.resize(size_t(d->model->entities().size()));
}

// Dereferences the model, so a coordinator with a model must have been set.
const VLManagedObjectModel& VLManagedObjectContext::model() const
{
    return *d->model;
}

// Fax and Connection entities get their own subclasses; every other entity gets a plain
// VLManagedObject.
VLManagedObject* VLManagedObjectContext::makeObject(int entityIndex)
{
    const QString& name = d->model->entities().at(entityIndex).name;
    if (name == QLatin1String(Fax::kEntityName))
        return new Fax(this, entityIndex);
    if (name == QLatin1String(Connection::kEntityName))
        return new Connection(this, entityIndex);
    return new VLManagedObject(this, entityIndex);
}

// Returns null when no store is open or the entity is unknown. The new record has key 0, so
// hasPermanentID is false until a save, and it is announced as inserted at the end of the turn.
VLManagedObject* VLManagedObjectContext::insertNewObjectForEntityForName(const QString& entityName)
{
    if (!d->model || !d->store(this))
        return nullptr;
    const int entityIndex = d->model->entityIndex(entityName);
    if (entityIndex < 0)
        return nullptr;
    VLManagedObject* object = makeObject(entityIndex);
    d->inserted.add(object);
    d->reportInserted.add(object);
    scheduleReport();
    return object;
}

bool VLManagedObjectContext::isInsertedObject(const VLManagedObject* object) const
{
    return d->inserted.contains(object);
}

bool VLManagedObjectContext::isUpdatedObject(const VLManagedObject* object) const
{
    return d->updated.contains(object);
}

bool VLManagedObjectContext::isDeletedObject(const VLManagedObject* object) const
{
    // A record deleted before its first save sits in discarded, which still counts as deleted even
    // though save never touches it.
    return d->deleted.contains(object) || d->discarded.contains(object);
}

// Records of another context or already deleted are ignored. An inserted record stays only in
// inserted, since save writes all of its values anyway. A record announced as inserted this turn
// is not also announced as updated.
void VLManagedObjectContext::noteChanged(VLManagedObject* object)
{
    if (object->m_context != this || isDeletedObject(object))
        return;
    if (!d->inserted.contains(object))
        d->updated.add(object);
    if (!d->reportInserted.contains(object))
        d->reportUpdated.add(object);
    scheduleReport();
}

// The queued call runs on a later event-loop pass, and the flag keeps at most one call queued.
void VLManagedObjectContext::scheduleReport()
{
    if (d->reportScheduled)
        return;
    d->reportScheduled = true;
    QMetaObject::invokeMethod(this, &VLManagedObjectContext::processPendingChanges,
                              Qt::QueuedConnection);
}

// The flag is reset and the sets are copied and cleared before the signal, so changes made by
// receivers start a new batch and schedule another report. Destruction follows the emit, so
// receivers still see deleted records with their context.
void VLManagedObjectContext::processPendingChanges()
{
    d->reportScheduled = false;
    const QList<VLManagedObject*> inserted = d->reportInserted.list;
    const QList<VLManagedObject*> updated = d->reportUpdated.list;
    const QList<VLManagedObject*> deleted = d->reportDeleted.list;
    const QList<VLManagedObject*> destroy = d->destroyAfterReport;
    d->reportInserted.clear();
    d->reportUpdated.clear();
    d->reportDeleted.clear();
    d->destroyAfterReport.clear();
    if (!inserted.isEmpty() || !updated.isEmpty() || !deleted.isEmpty())
        Q_EMIT objectsDidChange(inserted, updated, deleted);
    for (VLManagedObject* object : destroy)
        destroyObject(object);
}

// Drops the registry entry so key lookups stop finding the record, removes it from both deletion
// sets, and clears its context so managedObjectContext returns null. deleteLater leaves pointers
// held on the current call stack valid until the event loop runs.
void VLManagedObjectContext::destroyObject(VLManagedObject* object)
{
    if (object->m_primaryKey > 0)
        d->registry[object->m_entityIndex].remove(object->m_primaryKey);
    d->discarded.remove(object);
    d->deleted.remove(object);
    object->m_context = nullptr;
    object->deleteLater();
}

// Membership is updated before the relationships are walked, so cascades that come back to this
// record stop at the isDeletedObject check. A record inserted since the last save goes to
// discarded; a saved one moves from updated to deleted.
void VLManagedObjectContext::deleteObject(VLManagedObject* object)
{
    if (!object || object->m_context != this || isDeletedObject(object))
        return;
    const bool neverSaved = d->inserted.remove(object);
    if (neverSaved) {
        d->discarded.add(object);
    } else {
        d->updated.remove(object);
        d->deleted.add(object);
    }

    const VLEntityDescription& entity = object->entity();
    for (int r = 0; r < entity.relationships.size(); ++r) {
        const VLRelationshipDescription& relationship = entity.relationships.at(r);
        // Every relationship is expected to name a destination entity and an inverse in the model,
        // because both indexes are used directly.
        const int destination = d->model->entityIndex(relationship.destinationEntity);
        const int inverse =
            d->model->entities().at(destination).relationshipIndex(relationship.inverseName);
        if (relationship.toMany) {
            // The members are copied first because deleting a member removes it from this record's
            // array during the loop.
            const auto& objects = object->loadedToMany(r).objects;
            const QList<VLManagedObject*> members(objects.cbegin(), objects.cend());
            for (VLManagedObject* member : members) {
                if (relationship.deleteRule == VLDeleteRule::Cascade) {
                    deleteObject(member);
                } else {
                    // Nullify: the member's to-one link back is reset to an empty resolved link,
                    // and the member is noted as changed so the next save writes NULL for it.
                    member->link(inverse).one() = VLManagedObject::ToOne{};
                    noteChanged(member);
                }
            }
        } else {
            VLManagedObject* target = object->resolvedToOne(r).object;
            if (!target)
                continue;
            // Only a loaded inverse list is edited; an unloaded one is read later, and loadToMany
            // skips records already deleted.
            VLManagedObject::ToMany& list = target->link(inverse).many();
            if (list.loaded)
                list.objects.removeAll(object);
            noteChanged(target);
            // The target is noted as changed before a cascade; cascading then moves it out of
            // updated again.
            if (relationship.deleteRule == VLDeleteRule::Cascade)
                deleteObject(target);
        }
    }

    // A deleted record is not also announced as updated.
    d->reportUpdated.remove(object);
    if (d->reportInserted.remove(object)) {
        // Inserted and deleted within one turn: nobody has been told about it.
        d->destroyAfterReport.append(object);
    } else {
        // A record that was announced but never saved is still detached after the report, because
        // no save will ever process it.
        d->reportDeleted.add(object);
        if (neverSaved)
            d->destroyAfterReport.append(object);
    }
    scheduleReport();
}

bool VLManagedObjectContext::hasChanges() const
{
    return !d->inserted.isEmpty() || !d->updated.isEmpty() || !d->deleted.isEmpty();
}

QList<VLManagedObject*> VLManagedObjectContext::insertedObjects() const
{
    return d->inserted.list;
}

QList<VLManagedObject*> VLManagedObjectContext::updatedObjects() const
{
    return d->updated.list;
}

QList<VLManagedObject*> VLManagedObjectContext::deletedObjects() const
{
    return d->deleted.list + d->discarded.list;
}

// Writes inserts entity by entity, then fills links to records inserted later, then updates, then
// deletes, and commits. Any failure rolls back and leaves every set and record unchanged, so save
// can be retried. Without changes it returns true and never opens a transaction.
bool VLManagedObjectContext::save(VLError* error)
{
    if (!hasChanges())
        return true;
    VLSQLiteStore* store = d->store(this);
    if (!store) {
        if (error)
            *error = contextError(VLStoreErrors::StoreNotOpen, QStringLiteral("No store is open"));
        return false;
    }
    QSqlDatabase db = store->database();
    if (!db.transaction()) {
        if (error)
            *error = VLSQLiteStore::errorFrom(db.lastError(), QStringLiteral("BEGIN"));
        return false;
    }

    // Keys of rows inserted in this transaction; they are copied to the records only after commit,
    // so a rollback leaves the records unsaved.
    QHash<const VLManagedObject*, qint64> newKeys;
    QList<QPair<VLManagedObject*, int>> pendingLinks; // to-one links to records inserted later
    VLError failure;
    const auto fail = [&]() {
        db.rollback();
        if (error)
            *error = failure;
        return false;
    };
    // An unresolved link writes its stored key, and a saved target writes its own key. A target
    // inserted earlier in this save uses newKeys. A target not yet inserted writes NULL and sets
    // pending, so that, for example, an entity-0 record linking to an entity-1 record gets its key
    // in a later UPDATE.
    const auto linkValue = [&](VLManagedObject* object, int relationship,
                               bool* pending) -> QVariant {
        const VLManagedObject::ToOne& link = object->link(relationship).one();
        if (!link.resolved)
            return link.primaryKey > 0 ? QVariant(link.primaryKey) : QVariant();
        if (!link.object)
            return QVariant();
        if (link.object->m_primaryKey > 0)
            return QVariant(link.object->m_primaryKey);
        const auto found = newKeys.constFind(link.object);
        if (found != newKeys.constEnd())
            return QVariant(*found);
        if (pending)
            *pending = true;
        return QVariant();
    };
    // Attribute columns in model order, then to-one columns in the store's order; every binding
    // loop below must follow the same order.
    const auto columnsOf = [&](int entityIndex) {
        const VLEntityDescription& entity = d->model->entities().at(entityIndex);
        QStringList columns;
        for (const VLAttributeDescription& attribute : entity.attributes)
            columns << VLSQLiteStore::quoted(attribute.name);
        for (int r : store->toOneRelationships(entityIndex))
            columns << VLSQLiteStore::quoted(entity.relationships.at(r).name);
        return columns;
    };

    // Insertions, entity by entity in model order, so that most links find their target's key.
    for (int e = 0; e < d->model->entities().size(); ++e) {
        // Prepared only when the first record of this entity appears, so entities with no
        // insertions prepare nothing.
        QSqlQuery* insert = nullptr;
        for (VLManagedObject* object : std::as_const(d->inserted.list)) {
            if (object->m_entityIndex != e)
                continue;
            if (!insert) {
                const QStringList columns = columnsOf(e);
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                insert = store->preparedQuery(
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(VLSQLiteStore::quoted(d->model->entities().at(e).name),
                             columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                    &failure);
                if (!insert)
                    return fail();
            }
            // position runs across attributes and then links, matching the placeholders built from
            // columnsOf.
            int position = 0;
            for (int i = 0; i < object->m_values.size(); ++i)
                insert->bindValue(position++, object->m_values.at(i));
            for (int r : store->toOneRelationships(e)) {
                bool pending = false;
                insert->bindValue(position++, linkValue(object, r, &pending));
                if (pending)
                    pendingLinks.append({object, r});
            }
            if (!insert->exec()) {
                failure = VLSQLiteStore::errorFrom(insert->lastError(), QStringLiteral("INSERT"));
                return fail();
            }
            // The new row id serves as the record's key, both for later links in this save and for
            // the record after commit.
            newKeys.insert(object, insert->lastInsertId().toLongLong());
        }
    }
    // Every insertion now has a key in newKeys, so linkValue can write the links that were NULL
    // during the insert.
    for (const auto& [object, r] : std::as_const(pendingLinks)) {
        const VLEntityDescription& entity = object->entity();
        QSqlQuery* link =
            store->preparedQuery(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                                     .arg(VLSQLiteStore::quoted(entity.name),
                                          VLSQLiteStore::quoted(entity.relationships.at(r).name)),
                                 &failure);
        if (!link)
            return fail();
        link->bindValue(0, linkValue(object, r, nullptr));
        link->bindValue(1, newKeys.value(object));
        if (!link->exec()) {
            failure = VLSQLiteStore::errorFrom(link->lastError(), QStringLiteral("UPDATE"));
            return fail();
        }
    }

    // Joining with " = ?, " and the template's trailing " = ?" gives one placeholder per column:
    // columns x and y yield "x = ?, y = ? WHERE Z_PK = ?". Every column is written, not only the
    // changed ones.
    for (VLManagedObject* object : std::as_const(d->updated.list)) {
        const int e = object->m_entityIndex;
        const QStringList columns = columnsOf(e);
        QSqlQuery* update =
            store->preparedQuery(QStringLiteral("UPDATE %1 SET %2 = ? WHERE Z_PK = ?")
                                     .arg(VLSQLiteStore::quoted(object->entity().name),
                                          columns.join(QLatin1String(" = ?, "))),
                                 &failure);
        if (!update)
            return fail();
        int position = 0;
        for (int i = 0; i < object->m_values.size(); ++i)
            update->bindValue(position++, object->m_values.at(i));
        for (int r : store->toOneRelationships(e))
            update->bindValue(position++, linkValue(object, r, nullptr));
        // The key fills the last placeholder, the one in WHERE.
        update->bindValue(position, object->m_primaryKey);
        if (!update->exec()) {
            failure = VLSQLiteStore::errorFrom(update->lastError(), QStringLiteral("UPDATE"));
            return fail();
        }
    }

    // Only saved records are deleted here; discarded records never had rows.
    for (VLManagedObject* object : std::as_const(d->deleted.list)) {
        QSqlQuery* remove =
            store->preparedQuery(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?")
                                     .arg(VLSQLiteStore::quoted(object->entity().name)),
                                 &failure);
        if (!remove)
            return fail();
        remove->bindValue(0, object->m_primaryKey);
        if (!remove->exec()) {
            failure = VLSQLiteStore::errorFrom(remove->lastError(), QStringLiteral("DELETE"));
            return fail();
        }
    }

    if (!db.commit()) {
        failure = VLSQLiteStore::errorFrom(db.lastError(), QStringLiteral("COMMIT"));
        return fail();
    }

    // Registering the new keys makes later fetches of these rows return the same records.
    for (VLManagedObject* object : std::as_const(d->inserted.list)) {
        object->m_primaryKey = newKeys.value(object);
        d->registry[object->m_entityIndex].slot(object->m_primaryKey) = object;
    }
    d->inserted.clear();
    d->updated.clear();
    // Copied because destroyObject removes each record from deleted.
    const QList<VLManagedObject*> deleted = d->deleted.list;
    for (VLManagedObject* object : deleted)
        destroyObject(object);
    Q_EMIT didSave();
    return true;
}

VLManagedObject* VLManagedObjectContext::registeredObject(int entityIndex, qint64 primaryKey) const
{
    return d->registry.at(entityIndex).value(primaryKey);
}

// Row layout: column 0 is Z_PK, then one column per attribute in model order, then to-one links in
// the store's order, the layout loadToMany's linkColumn also assumes. A registered record is
// returned without reading the row, so in-memory changes win over stored values; made tells the
// caller which case applied.
VLManagedObject* VLManagedObjectContext::objectFromRow(int entityIndex,
                                                       const VLSQLiteStatement& row, bool* made)
{
    // slot gives a writable reference to the registry entry for this key; assigning to it at the
    // end registers the new record.
    VLManagedObject*& registered = d->registry[entityIndex].slot(row.int64(0));
    *made = registered == nullptr;
    if (registered)
        return registered;

    VLManagedObject* object = makeObject(entityIndex);
    object->m_primaryKey = row.int64(0);
    const VLEntityDescription& entity = object->entity();
    using Field = VLRecordValues::Field;
    const int count = int(entity.attributes.size());
    // Fields start absent, and a NULL column leaves its field untouched. The data pointers are
    // read from the current row and consumed by assign before the row advances.
    QVarLengthArray<Field, 16> fields(count);
    int column = 1;
    for (int i = 0; i < count; ++i, ++column) {
        if (row.isNull(column))
            continue;
        Field& field = fields[i];
        switch (entity.attributes.at(i).type) {
        case VLAttributeType::String:
            field.kind = Field::Kind::Utf8;
            field.data = row.text(column, &field.size);
            break;
        case VLAttributeType::Binary:
            field.kind = Field::Kind::Bytes;
            field.data = row.blob(column, &field.size);
            break;
        default:
            field.kind = Field::Kind::Number;
            field.number = row.int64(column);
            break;
        }
    }
    object->m_values.assign(fields.constData());
    // To-many lists of a fetched record start unloaded so that their first access reads them,
    // whereas an inserted record keeps an empty, loaded list.
    for (int r = 0; r < entity.relationships.size(); ++r) {
        if (entity.relationships.at(r).toMany)
            object->link(r).many().loaded = false;
    }
    // column continues after the attributes. A stored key is kept unresolved so the target is made
    // only when accessed; a NULL keeps the default empty, resolved link.
    for (int r : d->store(this)->toOneRelationships(entityIndex)) {
        VLManagedObject::ToOne& link = object->link(r).one();
        if (!row.isNull(column)) {
            link.primaryKey = row.int64(column);
            link.resolved = false;
        }
        ++column;
    }
    registered = object;
    return object;
}

// Checks the registry first, then reads a single row. Returns null for a non-positive key, a
// negative entity index, no store or no matching row.
VLManagedObject* VLManagedObjectContext::objectForPrimaryKey(int entityIndex, qint64 primaryKey)
{
    if (primaryKey <= 0 || entityIndex < 0)
        return nullptr;
    if (VLManagedObject* object = registeredObject(entityIndex, primaryKey))
        return object;
    VLSQLiteStore* store = d->store(this);
    if (!store)
        return nullptr;
    VLSQLiteStatement row(
        store->handle(),
        QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?")
            .arg(store->selectColumns(entityIndex),
                 VLSQLiteStore::quoted(d->model->entities().at(entityIndex).name)));
    row.bind(primaryKey);
    if (!row.next())
        return nullptr;
    bool made = false;
    return objectFromRow(entityIndex, row, &made);
}

// Fills one to-many relationship for many owners at once by selecting destination rows whose
// inverse column holds an owner's key. Owners already loaded or loading are skipped, and unsaved
// owners, or any owner when no store is open, get an empty loaded list.
void VLManagedObjectContext::loadToMany(const QList<VLManagedObject*>& owners, int relationship)
{
    VLSQLiteStore* store = d->store(this);
    // The owners to load are marked `loading`, and rows find them through the registry.
    QList<VLManagedObject*> needed;
    for (VLManagedObject* owner : owners) {
        VLManagedObject::ToMany& link = owner->link(relationship).many();
        if (link.loaded || link.loading)
            continue;
        if (owner->m_primaryKey <= 0 || !store) {
            link.loaded = true;
            continue;
        }
        link.loading = true;
        needed.append(owner);
    }
    if (needed.isEmpty())
        return;
    // Owners are found through the registry of the first owner's entity, so every owner must be of
    // that entity and saved.
    const VLObjectRegistry& ownersByKey = d->registry[needed.constFirst()->m_entityIndex];

    const VLEntityDescription& ownerEntity = needed.constFirst()->entity();
    const VLRelationshipDescription& description = ownerEntity.relationships.at(relationship);
    const int destination = d->model->entityIndex(description.destinationEntity);
    const VLEntityDescription& destinationEntity = d->model->entities().at(destination);
    const int inverse = destinationEntity.relationshipIndex(description.inverseName);
    // One column for Z_PK, the attribute count, then the inverse's position among the to-one
    // columns: with 5 attributes and the inverse as the second to-one link, 1 + 5 + 1 = 7.
    const int linkColumn = 1 + int(destinationEntity.attributes.size()) +
                           int(store->toOneRelationships(destination).indexOf(inverse));
    const QString select =
        QStringLiteral("SELECT %1 FROM %2 WHERE ")
            .arg(store->selectColumns(destination), VLSQLiteStore::quoted(destinationEntity.name));
    const QString linkName = VLSQLiteStore::quoted(description.inverseName);

    VLError failure;
    const auto readRows = [&](VLSQLiteStatement& row) {
        while (row.next()) {
            const qint64 ownerKey = row.int64(linkColumn);
            VLManagedObject* owner = ownersByKey.value(ownerKey);
            // A whole-table scan also returns rows of owners outside this load; the loading flag
            // filters them out.
            if (!owner || !owner->link(relationship).many().loading)
                continue;
            bool made = false;
            VLManagedObject* object = objectFromRow(destination, row, &made);
            // A record already in memory is skipped when deleted, or when its in-memory inverse,
            // the resolved object or else the stored key, names another owner.
            if (!made) {
                if (isDeletedObject(object))
                    continue;
                VLManagedObject::ToOne& link = object->link(inverse).one();
                // A record moved to another owner in memory belongs there until saved.
                if (link.resolved ? link.object != owner : link.primaryKey != ownerKey)
                    continue;
            }
            // The link is stored resolved to the owner, so a later access needs no lookup.
            object->link(inverse).one() = VLManagedObject::ToOne{owner, ownerKey, true};
            owner->link(relationship).many().objects.append(object);
        }
        // next() also returns false on an error; isValid tells an error apart from the end of the
        // rows.
        if (!row.isValid()) {
            failure = row.error();
            return false;
        }
        return true;
    };

    bool ok = true;
    // More than kWholeTableThreshold owners read every row with a non-null link in one scan;
    // otherwise the keys go in batches of kKeyBatch.
    if (needed.size() > kWholeTableThreshold) {
        VLSQLiteStatement row(store->handle(), select + linkName + QLatin1String(" IS NOT NULL"));
        ok = readRows(row);
    } else {
        // The loop stops after the first failing batch.
        for (qsizetype start = 0; ok && start < needed.size(); start += kKeyBatch) {
            const qsizetype count = std::min<qsizetype>(kKeyBatch, needed.size() - start);
            QStringList marks;
            for (qsizetype i = 0; i < count; ++i)
                marks << QStringLiteral("?");
            VLSQLiteStatement row(store->handle(),
                                  select + linkName +
                                      QStringLiteral(" IN (%1)").arg(marks.join(QLatin1Char(','))));
            for (qsizetype i = 0; i < count; ++i)
                row.bind(needed.at(start + i)->m_primaryKey);
            ok = readRows(row);
        }
    }
    // Every needed owner is cleared, including ones filled by earlier successful batches.
    if (!ok) {
        qWarning("VLManagedObjectContext: loading a relationship failed: %s",
                 qPrintable(failure.localizedDescription));
        for (VLManagedObject* owner : std::as_const(needed)) {
            VLManagedObject::ToMany& link = owner->link(relationship).many();
            link.objects.clear();
            link.loading = false; // not marked loaded: the next access tries again
        }
        return;
    }
    for (VLManagedObject* owner : std::as_const(needed)) {
        VLManagedObject::ToMany& link = owner->link(relationship).many();
        link.loading = false;
        link.loaded = true;
    }
}

// Validates the keys, runs one SELECT with as much of the predicate as SQL can express, filters in
// memory where needed, and merges unsaved changes. Returns nullopt with error set when no store is
// open, the entity or a key is unknown, or the query fails.
std::optional<QList<VLManagedObject*>>
VLManagedObjectContext::executeFetchRequest(const VLFetchRequest& request, VLError* error)
{
    VLSQLiteStore* store = d->store(this);
    if (!d->model || !store) {
        if (error)
            *error = contextError(VLStoreErrors::StoreNotOpen, QStringLiteral("No store is open"));
        return std::nullopt;
    }
    const int e = d->model->entityIndex(request.entityName);
    if (e < 0) {
        if (error) {
            *error = contextError(VLStoreErrors::UnknownEntity,
                                  QStringLiteral("No entity %1").arg(request.entityName));
        }
        return std::nullopt;
    }
    const VLEntityDescription& entity = d->model->entities().at(e);

    QStringList keys;
    collectKeys(request.predicate.node(), keys);
    QList<int> sortColumns;
    // Sort keys are validated with the predicate keys, and their attribute indexes drive the
    // in-memory sort.
    for (const VLSortDescriptor& sort : request.sortDescriptors) {
        keys << sort.key;
        sortColumns << entity.attributeIndex(sort.key);
    }
    for (const QString& key : std::as_const(keys)) {
        if (entity.attributeIndex(key) < 0) {
            if (error)
                *error =
                    contextError(VLStoreErrors::UnknownKey,
                                 QStringLiteral("No attribute %1 in %2").arg(key, entity.name));
            return std::nullopt;
        }
    }
    QList<int> prefetch;
    for (const QString& path : request.relationshipKeyPathsForPrefetching) {
        const int r = entity.relationshipIndex(path);
        if (r < 0) {
            if (error)
                *error =
                    contextError(VLStoreErrors::UnknownKey,
                                 QStringLiteral("No relationship %1 in %2").arg(path, entity.name));
            return std::nullopt;
        }
        prefetch << r;
    }

    const auto ofEntity = [e](const VLManagedObject* object) { return object->m_entityIndex == e; };
    // Unsaved changes to this entity can change what matches and its order, so LIMIT is not sent
    // to SQL and the results are merged and re-sorted in memory.
    const bool pending =
        std::any_of(d->inserted.list.cbegin(), d->inserted.list.cend(), ofEntity) ||
        std::any_of(d->updated.list.cbegin(), d->updated.list.cend(), ofEntity) ||
        std::any_of(d->deleted.list.cbegin(), d->deleted.list.cend(), ofEntity);

    QString where;
    QVariantList binds;
    // When this returns false, no WHERE is added, every row is read and the predicate is evaluated
    // per record.
    const bool inSql = compileSql(request.predicate.node(), entity, where, binds);
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(store->selectColumns(e), VLSQLiteStore::quoted(entity.name));
    if (inSql && !request.predicate.isAlwaysTrue())
        sql += QLatin1String(" WHERE ") + where;
    QStringList order;
    for (const VLSortDescriptor& sort : request.sortDescriptors)
        order << VLSQLiteStore::quoted(sort.key) +
                     (sort.ascending ? QLatin1String(" ASC") : QLatin1String(" DESC"));
    // Z_PK as the last ordering term breaks ties, matching the key tie-break of the in-memory
    // sort.
    order << QStringLiteral("Z_PK");
    sql += QLatin1String(" ORDER BY ") + order.join(QLatin1String(", "));
    // LIMIT is applied in SQL only when SQL alone decides which rows match and in what order.
    if (inSql && !pending && request.fetchLimit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(request.fetchLimit);

    VLSQLiteStatement row(store->handle(), sql);
    for (const QVariant& value : std::as_const(binds))
        row.bind(value);
    QList<VLManagedObject*> results;
    while (row.next()) {
        bool made = false;
        VLManagedObject* object = objectFromRow(e, row, &made);
        // Only registered records can be deleted in memory; a freshly made one reflects its stored
        // row.
        if (!made && isDeletedObject(object))
            continue;
        // Evaluated in memory when SQL did not filter, or when the record changed in memory, since
        // its stored row no longer shows its values.
        if ((!inSql || (!made && d->updated.contains(object))) &&
            !request.predicate.evaluate(object))
            continue;
        results.append(object);
    }
    if (!row.isValid()) {
        if (error)
            *error = row.error();
        return std::nullopt;
    }

    // Unsaved inserts are added here, and so are updated records whose new values match although
    // their stored row did not.
    if (pending) {
        // Changed records that match now although their stored row did not, and new records.
        const QSet<VLManagedObject*> found(results.cbegin(), results.cend());
        for (const ObjectSet* set : {&d->updated, &d->inserted}) {
            for (VLManagedObject* object : set->list) {
                if (ofEntity(object) && !found.contains(object) &&
                    request.predicate.evaluate(object))
                    results.append(object);
            }
        }
        // Compares sort keys in order, then primary keys, so new records (key 0) come last; the
        // stable sort keeps their order of insertion.
        std::stable_sort(
            results.begin(), results.end(),
            [&](const VLManagedObject* a, const VLManagedObject* b) {
                for (int i = 0; i < sortColumns.size(); ++i) {
                    const int order =
                        VLRecordValues::compare(a->m_values, b->m_values, sortColumns.at(i));
                    if (order != 0)
                        return request.sortDescriptors.at(i).ascending ? order < 0 : order > 0;
                }
                // New records have no key yet; they come after the saved ones.
                const qint64 x =
                    a->m_primaryKey > 0 ? a->m_primaryKey : std::numeric_limits<qint64>::max();
                const qint64 y =
                    b->m_primaryKey > 0 ? b->m_primaryKey : std::numeric_limits<qint64>::max();
                return x < y;
            });
    }
    // The limit is applied after merging so that new and changed records compete fairly.
    if (request.fetchLimit > 0 && results.size() > request.fetchLimit)
        results.resize(request.fetchLimit);

    // A to-many relationship is loaded for all results in one batched loadToMany; a to-one
    // relationship is resolved record by record.
    for (int r : std::as_const(prefetch)) {
        if (entity.relationships.at(r).toMany) {
            loadToMany(results, r);
        } else {
            for (VLManagedObject* object : std::as_const(results))
                object->resolvedToOne(r);
        }
    }
    return results;
}
