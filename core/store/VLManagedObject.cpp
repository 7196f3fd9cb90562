/*
 * Base of every stored record. Attribute values sit in a per-entity value table, and relationships
 * in one Link per relationship, filled lazily from the owning context. Typed getters and setters,
 * and the key-based valueForKey and setValueForKey, all funnel into setStoredValue or setToOneRaw,
 * which report the record to the context through noteChanged. To-many lists are changed only by
 * setting the to-one side of the inverse, which keeps both ends in step.
 */
#include "core/store/VLManagedObject.h"

#include "core/store/VLManagedObjectContext.h"
#include "core/store/VLPersistentStoreCoordinator.h"
#include "core/store/VLStoredValue.h"

namespace {

// Two absent values are equal, and an absent value never equals a present one; only two present
// values go to VLStoredValue::compare.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || VLStoredValue::compare(a, b) == 0);
}

} // namespace

// The context is the QObject parent, so destroying the context destroys its records.
VLManagedObject::VLManagedObject(VLManagedObjectContext* context, int entityIndex)
    : QObject(context), m_context(context), m_entityIndex(entityIndex),
      m_values(&context->model().entities().at(entityIndex))
{
    const auto& relationships = entity().relationships;
    // The array holds one Link fewer than there are relationships; an entity with at most one
    // relationship allocates nothing here.
    if (relationships.size() > 1)
        m_moreLinks = std::make_unique<Link[]>(size_t(relationships.size() - 1));
    // To-many links are switched to an empty, unloaded list; the others keep their default state,
    // which is read as to-one.
    for (int r = 0; r < relationships.size(); ++r) {
        if (relationships.at(r).toMany)
            link(r).state = ToMany{};
    }
}

VLManagedObject::~VLManagedObject() = default;

QString VLManagedObject::entityName() const
{
    return entity().name;
}

bool VLManagedObject::isInserted() const
{
    return m_context && m_context->isInsertedObject(this);
}

bool VLManagedObject::isUpdated() const
{
    return m_context && m_context->isUpdatedObject(this);
}

bool VLManagedObject::isDeleted() const
{
    return m_context && m_context->isDeletedObject(this);
}

QVariant VLManagedObject::valueForKey(const QString& key) const
{
    // Attributes are looked up before relationships; a key that names neither gives an invalid
    // QVariant.
    const int attribute = entity().attributeIndex(key);
    if (attribute >= 0)
        return VLStoredValue::toPublic(entity().attributes.at(attribute).type,
                                       m_values.at(attribute));
    const int relationship = entity().relationshipIndex(key);
    if (relationship < 0)
        return QVariant();
    if (entity().relationships.at(relationship).toMany)
        return QVariant::fromValue(toManyObjects(key));
    return QVariant::fromValue(resolvedToOne(relationship).object);
}

// Returns false, changing nothing, for a value the attribute type cannot take, an unknown key, a
// to-many relationship, an object that is not a record, or a record of another context or entity;
// a null or invalid value clears a to-one link.
bool VLManagedObject::setValueForKey(const QString& key, const QVariant& value)
{
    const int attribute = entity().attributeIndex(key);
    if (attribute >= 0) {
        const auto stored =
            VLStoredValue::fromPublic(entity().attributes.at(attribute).type, value);
        if (!stored)
            return false;
        setStoredValue(attribute, *stored);
        return true;
    }
    const int relationship = entity().relationshipIndex(key);
    if (relationship < 0 || entity().relationships.at(relationship).toMany)
        return false;
    VLManagedObject* target = nullptr;
    if (value.isValid() && !value.isNull()) {
        target = qobject_cast<VLManagedObject*>(value.value<QObject*>());
        if (!target)
            return false;
    }
    if (target &&
        (target->m_context != m_context ||
         target->entity().name != entity().relationships.at(relationship).destinationEntity))
        return false;
    setToOneObject(key, target);
    return true;
}

void VLManagedObject::setStoredValue(int index, QVariant value)
{
    // An unchanged value returns early, so writing the same value does not mark the record as
    // updated or prompt a save.
    if (sameStoredValue(m_values.at(index), value))
        return;
    m_values.set(index, value);
    if (m_context)
        m_context->noteChanged(this);
}

QString VLManagedObject::stringValue(const QString& key) const
{
    const int index = entity().attributeIndex(key);
    return index < 0 ? QString() : m_values.at(index).toString();
}

void VLManagedObject::setStringValue(const QString& key, const QString& value)
{
    const int index = entity().attributeIndex(key);
    // A null QString is stored as absent, while an empty non-null one is kept as a present empty
    // text.
    if (index >= 0)
        setStoredValue(index, value.isNull() ? QVariant() : QVariant(value));
}

std::optional<qint64> VLManagedObject::integerValue(const QString& key) const
{
    const int index = entity().attributeIndex(key);
    // Absent values and unknown keys both give an empty optional, never 0.
    if (index < 0 || !m_values.isPresent(index))
        return std::nullopt;
    return m_values.at(index).toLongLong();
}

void VLManagedObject::setIntegerValue(const QString& key, std::optional<qint64> value)
{
    const int index = entity().attributeIndex(key);
    if (index >= 0)
        setStoredValue(index, value ? QVariant(*value) : QVariant());
}

std::optional<bool> VLManagedObject::boolValue(const QString& key) const
{
    const auto value = integerValue(key);
    if (!value)
        return std::nullopt;
    // Any nonzero number reads as true, for example a stored 2.
    return *value != 0;
}

void VLManagedObject::setBoolValue(const QString& key, std::optional<bool> value)
{
    setIntegerValue(key, value ? std::optional<qint64>(*value ? 1 : 0) : std::nullopt);
}

QDateTime VLManagedObject::dateValue(const QString& key) const
{
    const auto value = integerValue(key);
    // Milliseconds since the epoch: a stored 1500 reads back as 1.5 seconds after it.
    return value ? QDateTime::fromMSecsSinceEpoch(*value) : QDateTime();
}

void VLManagedObject::setDateValue(const QString& key, const QDateTime& value)
{
    setIntegerValue(key, value.isValid() ? std::optional<qint64>(value.toMSecsSinceEpoch())
                                         : std::nullopt);
}

QByteArray VLManagedObject::binaryValue(const QString& key) const
{
    const int index = entity().attributeIndex(key);
    return index < 0 ? QByteArray() : m_values.at(index).toByteArray();
}

void VLManagedObject::setBinaryValue(const QString& key, const QByteArray& value)
{
    const int index = entity().attributeIndex(key);
    if (index >= 0)
        setStoredValue(index, value.isNull() ? QVariant() : QVariant(value));
}

VLManagedObject::ToOne& VLManagedObject::resolvedToOne(int relationship) const
{
    ToOne& state = link(relationship).one();
    // Resolves the stored primary key once and keeps the result; without a context the link is
    // marked resolved with whatever object it already held.
    if (!state.resolved) {
        state.resolved = true;
        if (m_context) {
            const int destination = m_context->model().entityIndex(
                entity().relationships.at(relationship).destinationEntity);
            state.object = m_context->objectForPrimaryKey(destination, state.primaryKey);
        }
    }
    return state;
}

VLManagedObject::ToMany& VLManagedObject::loadedToMany(int relationship) const
{
    ToMany& state = link(relationship).many();
    // Marked loaded even without a context, so a record outside any context reads its list as it
    // stands instead of retrying.
    if (!state.loaded) {
        if (m_context)
            m_context->loadToMany({const_cast<VLManagedObject*>(this)}, relationship);
        state.loaded = true;
    }
    return state;
}

VLManagedObject* VLManagedObject::toOneObject(const QString& relationship) const
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || entity().relationships.at(index).toMany)
        return nullptr;
    return resolvedToOne(index).object;
}

void VLManagedObject::setToOneObject(const QString& relationship, VLManagedObject* object)
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || entity().relationships.at(index).toMany)
        return;
    if (object && (object->m_context != m_context ||
                   object->entity().name != entity().relationships.at(index).destinationEntity)) {
        qWarning("VLManagedObject: a relationship can only link records of one context and of "
                 "the destination entity");
        return;
    }
    setToOneRaw(index, object);
}

void VLManagedObject::setToOneRaw(int relationship, VLManagedObject* object)
{
    ToOne& state = resolvedToOne(relationship);
    VLManagedObject* previous = state.object;
    if (previous == object)
        return;
    const QString inverseName = entity().relationships.at(relationship).inverseName;
    // The old owner's list is edited only if loaded; an unloaded list is left for a later load to
    // fill.
    if (previous) {
        const int inverse = previous->entity().relationshipIndex(inverseName);
        ToMany& list = previous->link(inverse).many();
        if (list.loaded)
            list.objects.removeAll(this);
        if (m_context)
            m_context->noteChanged(previous);
    }
    // The new owner's list is loaded before appending, so this record goes into the full list and
    // is not appended twice.
    if (object) {
        const int inverse = object->entity().relationshipIndex(inverseName);
        ToMany& list = object->loadedToMany(inverse);
        if (!list.objects.contains(this))
            list.objects.append(this);
        if (m_context)
            m_context->noteChanged(object);
    }
    // resolvedToOne may have loaded records; take the link again.
    ToOne& current = link(relationship).one();
    current.object = object;
    current.primaryKey = object ? object->m_primaryKey : 0;
    current.resolved = true;
    // All three records, the old owner, the new owner and this one, are reported as changed.
    if (m_context)
        m_context->noteChanged(this);
}

QList<VLManagedObject*> VLManagedObject::toManyObjects(const QString& relationship) const
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || !entity().relationships.at(index).toMany)
        return {};
    const auto& objects = loadedToMany(index).objects;
    return QList<VLManagedObject*>(objects.cbegin(), objects.cend());
}

std::span<VLManagedObject* const> VLManagedObject::toManyView(const QString& relationship) const
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || !entity().relationships.at(index).toMany)
        return {};
    // The span points into the loaded list's own storage, and adding or removing a member may
    // leave it dangling; copy through toManyObjects when changing the relationship while
    // iterating.
    const auto& objects = loadedToMany(index).objects;
    return {objects.constData(), size_t(objects.size())};
}

void VLManagedObject::addToManyObject(const QString& relationship, VLManagedObject* object)
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || !entity().relationships.at(index).toMany || !object)
        return;
    // Sets the member's inverse to-one link, which also takes it out of any other owner's list; a
    // null object or a name that is not to-many does nothing.
    object->setToOneObject(entity().relationships.at(index).inverseName, this);
}

void VLManagedObject::removeToManyObject(const QString& relationship, VLManagedObject* object)
{
    const int index = entity().relationshipIndex(relationship);
    if (index < 0 || !entity().relationships.at(index).toMany || !object)
        return;
    const QString inverse = entity().relationships.at(index).inverseName;
    // Only a member that points at this record is unlinked; a member of another owner is left
    // alone.
    if (object->toOneObject(inverse) == this)
        object->setToOneObject(inverse, nullptr);
}
