#pragma once

#include "core/store/VLError.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

enum class VLAttributeType
{
    Integer16,
    Integer32,
    Integer64,
    Boolean,
    Date,
    String,
    Binary,
};

struct VLAttributeDescription
{
    QString name;
    VLAttributeType type = VLAttributeType::String;
    bool indexed = false; // the store keeps an index on it, for fetches that filter or sort by it
};

enum class VLDeleteRule
{
    Nullify, // the destination loses its link
    Cascade, // the destination is deleted too
};

struct VLRelationshipDescription
{
    QString name;
    QString destinationEntity;
    QString inverseName;
    bool toMany = false;
    VLDeleteRule deleteRule = VLDeleteRule::Nullify;
};

struct VLEntityDescription
{
    QString name;
    QList<VLAttributeDescription> attributes;
    QList<VLRelationshipDescription> relationships;

    // Position of an attribute or relationship by name, -1 when the entity has none.
    [[nodiscard]] int attributeIndex(const QString& name) const;
    [[nodiscard]] int relationshipIndex(const QString& name) const;
};

// The entities of the history store and their attributes and relationships, read from a JSON
// description ("Model.momd" in the core bundle). Immutable once loaded.
class VLManagedObjectModel
{
public:
    // Reads a model description. Names must be plain identifiers; every relationship needs its
    // inverse; many-to-many relationships are not supported.
    static std::optional<VLManagedObjectModel> fromJson(const QByteArray& json,
                                                        VLError* error = nullptr);
    static std::optional<VLManagedObjectModel> fromFile(const QString& path,
                                                        VLError* error = nullptr);
    // The model "Model" of type "momd" in the core bundle, none when it is missing or unreadable.
    static std::optional<VLManagedObjectModel> fromCoreBundle(VLError* error = nullptr);

    // Increases whenever entities or attributes are added; recorded in the store file.
    [[nodiscard]] int version() const { return m_version; }
    [[nodiscard]] const QList<VLEntityDescription>& entities() const { return m_entities; }
    [[nodiscard]] const VLEntityDescription* entity(const QString& name) const;
    [[nodiscard]] int entityIndex(const QString& name) const;

private:
    int m_version = 0;
    QList<VLEntityDescription> m_entities;
    QHash<QString, int> m_entityIndex;
};
