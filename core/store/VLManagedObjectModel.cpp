/*
 * Parses the JSON description of the history store's entities into a VLManagedObjectModel,
 * checking names, types and relationship pairs so that SQL built from the model stays well-formed.
 * fromCoreBundle finds the resource path, fromFile reads the bytes and fromJson parses them in two
 * passes. The first pass builds each entity with its attributes and relationships. The second
 * checks every relationship against its destination and inverse once all entities are known. Any
 * failure fills the optional VLError through fail and yields no model; lookups by name go through
 * the name-to-position hash built alongside the entity list.
 */
#include "core/store/VLManagedObjectModel.h"

#include "core/files/TableInBundle.h"
#include "core/store/VLRecordValues.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Fills the error, when one is given, with the store domain and the ModelInvalid code; the result
// is always false, so callers still return no model themselves.
bool fail(VLError* error, const QString& text)
{
    if (error) {
        *error = VLError{QLatin1String(VLStoreErrors::kStoreDomain), VLStoreErrors::ModelInvalid,
                         text, QString(), nullptr};
    }
    return false;
}

// Names become SQL identifiers; allowing only plain ones keeps every statement well-formed.
bool isIdentifier(const QString& name)
{
    // A letter first, then letters, digits or underscores: "fax_id" passes, "2nd" and "fax-id"
    // fail. Names beginning with "Z_" are refused too, keeping them apart from columns such as
    // "Z_PK" that the store reads from each row; the test is case-sensitive, so "z_" is allowed.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch() && !name.startsWith(QLatin1String("Z_"));
}

std::optional<VLAttributeType> attributeType(const QString& name)
{
    // Type names match exactly and in lower case: "Integer32" is not found, and the attribute is
    // rejected.
    static const QHash<QString, VLAttributeType> types = {
        {QStringLiteral("integer16"), VLAttributeType::Integer16},
        {QStringLiteral("integer32"), VLAttributeType::Integer32},
        {QStringLiteral("integer64"), VLAttributeType::Integer64},
        {QStringLiteral("boolean"), VLAttributeType::Boolean},
        {QStringLiteral("date"), VLAttributeType::Date},
        {QStringLiteral("string"), VLAttributeType::String},
        {QStringLiteral("binary"), VLAttributeType::Binary},
    };
    const auto it = types.constFind(name);
    if (it == types.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

int VLEntityDescription::attributeIndex(const QString& key) const
{
    // A linear search. fromJson refuses repeated names within an entity, so the first match is the
    // only one.
    for (int i = 0; i < attributes.size(); ++i) {
        if (attributes.at(i).name == key)
            return i;
    }
    return -1;
}

int VLEntityDescription::relationshipIndex(const QString& key) const
{
    for (int i = 0; i < relationships.size(); ++i) {
        if (relationships.at(i).name == key)
            return i;
    }
    return -1;
}

std::optional<VLManagedObjectModel> VLManagedObjectModel::fromJson(const QByteArray& json,
                                                                   VLError* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Empty input, invalid JSON and a top-level array all end here.
    if (!document.isObject()) {
        fail(error,
             QStringLiteral("The model is not a JSON object: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    VLManagedObjectModel model;
    // A missing or non-integer version reads as 0 and is refused, as is any negative one.
    model.m_version = root.value(QLatin1String("version")).toInt(0);
    if (model.m_version < 1) {
        fail(error, QStringLiteral("The model has no version"));
        return std::nullopt;
    }

    // A missing "entities" key gives an empty array, which the check after the loop rejects.
    const QJsonArray entities = root.value(QLatin1String("entities")).toArray();
    for (const QJsonValue& entityValue : entities) {
        const QJsonObject entityObject = entityValue.toObject();
        VLEntityDescription entity;
        entity.name = entityObject.value(QLatin1String("name")).toString();
        // m_entityIndex holds only the entities already accepted, so this catches a name repeated
        // later in the list.
        if (!isIdentifier(entity.name) || model.m_entityIndex.contains(entity.name)) {
            fail(error, QStringLiteral("Bad or repeated entity name \"%1\"").arg(entity.name));
            return std::nullopt;
        }
        // One name set per entity covers attributes and relationships together, so a relationship
        // cannot reuse an attribute's name.
        QSet<QString> names;
        for (const QJsonValue& value : entityObject.value(QLatin1String("attributes")).toArray()) {
            const QJsonObject object = value.toObject();
            VLAttributeDescription attribute;
            attribute.name = object.value(QLatin1String("name")).toString();
            const auto type = attributeType(object.value(QLatin1String("type")).toString());
            if (!isIdentifier(attribute.name) || names.contains(attribute.name) || !type) {
                fail(error,
                     QStringLiteral("Bad attribute \"%1\" in %2").arg(attribute.name, entity.name));
                return std::nullopt;
            }
            attribute.type = *type;
            attribute.indexed = object.value(QLatin1String("indexed")).toBool(false);
            names.insert(attribute.name);
            entity.attributes.append(attribute);
        }
        // Checked after all attributes are read, so an entity with exactly kMaxAttributes
        // attributes still loads.
        if (entity.attributes.size() > VLRecordValues::kMaxAttributes) {
            fail(error, QStringLiteral("%1 has more than %2 attributes")
                            .arg(entity.name)
                            .arg(VLRecordValues::kMaxAttributes));
            return std::nullopt;
        }
        for (const QJsonValue& value :
             entityObject.value(QLatin1String("relationships")).toArray()) {
            const QJsonObject object = value.toObject();
            VLRelationshipDescription relationship;
            relationship.name = object.value(QLatin1String("name")).toString();
            relationship.destinationEntity = object.value(QLatin1String("destination")).toString();
            relationship.inverseName = object.value(QLatin1String("inverse")).toString();
            relationship.toMany = object.value(QLatin1String("toMany")).toBool(false);
            // A missing or empty rule means nullify. Any word other than "cascade" or "nullify"
            // clears the name, which then fails the identifier test.
            const QString rule = object.value(QLatin1String("deleteRule")).toString();
            if (rule == QLatin1String("cascade"))
                relationship.deleteRule = VLDeleteRule::Cascade;
            else if (rule.isEmpty() || rule == QLatin1String("nullify"))
                relationship.deleteRule = VLDeleteRule::Nullify;
            else
                relationship.name.clear(); // reported below
            if (!isIdentifier(relationship.name) || names.contains(relationship.name)) {
                fail(error, QStringLiteral("Bad relationship \"%1\" in %2")
                                .arg(relationship.name, entity.name));
                return std::nullopt;
            }
            names.insert(relationship.name);
            entity.relationships.append(relationship);
        }
        // The stored index is the entity's position in m_entities, where it is appended next, so
        // entities() and entityIndex agree.
        model.m_entityIndex.insert(entity.name, int(model.m_entities.size()));
        model.m_entities.append(entity);
    }
    if (model.m_entities.isEmpty()) {
        fail(error, QStringLiteral("The model has no entities"));
        return std::nullopt;
    }

    // Every relationship needs a destination and an inverse pointing back; exactly one side
    // of each pair is to-one, since the link is stored as a column on that side.
    for (const VLEntityDescription& entity : std::as_const(model.m_entities)) {
        // Destinations and inverses are checked only here, after every entity is known, since a
        // relationship may point to an entity listed after its own. Each pair is therefore checked
        // once from each side.
        for (const VLRelationshipDescription& relationship : entity.relationships) {
            const VLEntityDescription* destination = model.entity(relationship.destinationEntity);
            const int inverseIndex =
                destination ? destination->relationshipIndex(relationship.inverseName) : -1;
            // Fails both when the destination entity does not exist and when it has no
            // relationship with the inverse's name.
            if (inverseIndex < 0) {
                fail(error, QStringLiteral("Relationship %1.%2 lacks its destination or inverse")
                                .arg(entity.name, relationship.name));
                return std::nullopt;
            }
            const VLRelationshipDescription& inverse = destination->relationships.at(inverseIndex);
            // For example, a to-many "connections" on Fax with inverse "fax" needs a to-one "fax"
            // on Connection whose destination is Fax and whose inverse is "connections". Two
            // to-many sides (many-to-many) or two to-one sides fail here.
            if (inverse.destinationEntity != entity.name ||
                inverse.inverseName != relationship.name || inverse.toMany == relationship.toMany) {
                fail(error, QStringLiteral("Relationship %1.%2 and its inverse do not match")
                                .arg(entity.name, relationship.name));
                return std::nullopt;
            }
            if (!relationship.toMany && entity.attributeIndex(relationship.name) >= 0) {
                fail(error, QStringLiteral("Relationship %1.%2 clashes with an attribute")
                                .arg(entity.name, relationship.name));
                return std::nullopt;
            }
        }
    }
    return model;
}

std::optional<VLManagedObjectModel> VLManagedObjectModel::fromFile(const QString& path,
                                                                   VLError* error)
{
    QFile file(path);
    // The message gives the path and the file's error. The bytes read are parsed with the same
    // error target.
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Cannot read the model %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return fromJson(file.readAll(), error);
}

std::optional<VLManagedObjectModel> VLManagedObjectModel::fromCoreBundle(VLError* error)
{
    // A missing bundle and a missing resource both give an empty path and the same error.
    const auto bundle =
        TableInBundle::bundleWithName(QLatin1String(TableInBundle::kCoreBundleName));
    const QString path =
        bundle ? bundle->pathForResource(QStringLiteral("Model"), QStringLiteral("momd"))
               : QString();
    if (path.isEmpty()) {
        fail(error, QStringLiteral("The model resource is missing"));
        return std::nullopt;
    }
    return fromFile(path, error);
}

const VLEntityDescription* VLManagedObjectModel::entity(const QString& name) const
{
    const int index = entityIndex(name);
    // The pointer refers into this model's entity list and lasts only as long as the model does.
    return index < 0 ? nullptr : &m_entities.at(index);
}

int VLManagedObjectModel::entityIndex(const QString& name) const
{
    // Returns -1 for any name the model lacks, the empty name included.
    return m_entityIndex.value(name, -1);
}
