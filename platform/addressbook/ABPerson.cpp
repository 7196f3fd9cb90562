/*
 * Implements the address book's person and group values. ABPerson keeps all its fields in one
 * QSharedDataPointer block, so copies share that block until a setter writes and the block is
 * copied. The name setters store empty input as a null string, and valueForProperty turns a null
 * string into an invalid QVariant, which is how callers tell an absent property from an empty one.
 * Phones are stored as key, label and value, and become an ABMultiValue only when the phone
 * property is asked for. Standard labels are translated through the localized strings of the
 * resource folder.
 */
#include "platform/addressbook/ABPerson.h"

#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"

QVariant ABGroup::valueForProperty(const QString& property) const
{
    // A group made from a null name reports no name, so the property reads as absent; an empty but
    // non-null name is still returned.
    if (property == kABGroupNameProperty && !m_name.isNull())
        return m_name;
    return {};
}

// Holds every field of one person. QSharedDataPointer shares it between copies and copies it
// before any setter writes to it.
struct ABPerson::Data : QSharedData
{
    struct Phone
    {
        QString key;
        QString label;
        QString value;
        friend bool operator==(const Phone&, const Phone&) = default;
    };
    QString uniqueId;
    QString firstName;
    QString middleName;
    QString lastName;
    QString organization;
    QString nickname;
    int flags = 0;
    QByteArray imageData;
    QStringList groupNames;
    QList<Phone> phones;

    // Field-by-field comparison, used by operator== only when the two persons do not share one
    // block.
    bool operator==(const Data& other) const
    {
        return uniqueId == other.uniqueId && firstName == other.firstName &&
               middleName == other.middleName && lastName == other.lastName &&
               organization == other.organization && nickname == other.nickname &&
               flags == other.flags && imageData == other.imageData &&
               groupNames == other.groupNames && phones == other.phones;
    }
};

namespace {
// Turns an empty but non-null text into a null one, so that valueForProperty reports it as absent
// rather than as an empty string.
QString nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QString() : text;
}
} // namespace

// Every new person gets its own empty block; the defaulted copy operations below only share the
// block.
ABPerson::ABPerson() : d(new Data) {}
ABPerson::ABPerson(const ABPerson&) = default;
ABPerson& ABPerson::operator=(const ABPerson&) = default;
ABPerson::~ABPerson() = default;

bool operator==(const ABPerson& a, const ABPerson& b)
{
    // Persons sharing the same block are equal without comparing fields; otherwise every field is
    // compared, including the image bytes and the phone list.
    return a.d == b.d || *a.d == *b.d;
}

QString ABPerson::uniqueId() const
{
    return d->uniqueId;
}
QByteArray ABPerson::imageData() const
{
    return d->imageData;
}
int ABPerson::phoneCount() const
{
    return static_cast<int>(d->phones.size());
}
// The id is stored as given: unlike the name setters, an empty id stays empty rather than becoming
// null.
void ABPerson::setUniqueId(const QString& uniqueId)
{
    d->uniqueId = uniqueId;
}
void ABPerson::setFirstName(const QString& text)
{
    d->firstName = nullIfEmpty(text);
}
void ABPerson::setMiddleName(const QString& text)
{
    d->middleName = nullIfEmpty(text);
}
void ABPerson::setLastName(const QString& text)
{
    d->lastName = nullIfEmpty(text);
}
void ABPerson::setOrganization(const QString& text)
{
    d->organization = nullIfEmpty(text);
}
void ABPerson::setNickname(const QString& text)
{
    d->nickname = nullIfEmpty(text);
}
void ABPerson::setFlags(int flags)
{
    d->flags = flags;
}
void ABPerson::setImageData(const QByteArray& data)
{
    d->imageData = data;
}
void ABPerson::setGroupNames(const QStringList& names)
{
    d->groupNames = names;
}

QVariant ABPerson::valueForProperty(const QString& property) const
{
    // A null text gives an invalid QVariant; callers such as CardBuilder::finish use isValid to
    // tell whether a name is there.
    const auto text = [](const QString& value) { return value.isNull() ? QVariant() : value; };
    if (property == kABFirstNameProperty)
        return text(d->firstName);
    if (property == kABMiddleNameProperty)
        return text(d->middleName);
    if (property == kABLastNameProperty)
        return text(d->lastName);
    if (property == kABOrganizationProperty)
        return text(d->organization);
    if (property == kABNicknameProperty)
        return text(d->nickname);
    if (property == kABPersonFlags)
        return d->flags;
    // Each identifier joins the person's id and the phone's key, e.g. id abc and key +4912 give
    // abc/+4912, so it stays the same as long as both do.
    if (property == kABPhoneProperty) {
        // A person without phones reads as absent, not as an empty multivalue.
        if (d->phones.isEmpty())
            return {};
        ABMultiValue phones;
        for (const Data::Phone& phone : d->phones)
            phones.append(d->uniqueId + QLatin1Char('/') + phone.key, phone.label, phone.value);
        return QVariant::fromValue(phones);
    }
    return {};
}

// The groups are built anew from the stored names on each call, and only their names are kept.
QList<ABGroup> ABPerson::parentGroups() const
{
    QList<ABGroup> groups;
    groups.reserve(d->groupNames.size());
    for (const QString& name : d->groupNames)
        groups.append(ABGroup(name));
    return groups;
}

void ABPerson::appendPhone(const QString& key, const QString& label, const QString& value)
{
    d->phones.append({key, label, value});
}

QString ABLocalizedPropertyOrLabel(const QString& propertyOrLabel)
{
    // Only these standard labels are translated; any other text, such as a label the card spelled
    // out itself, comes back unchanged.
    static const QStringList known = {
        kABPhoneMobileLabel,  kABPhoneWorkLabel,  kABPhoneHomeLabel, kABPhoneWorkFAXLabel,
        kABPhoneHomeFAXLabel, kABPhonePagerLabel, kABPhoneMainLabel, kABOtherLabel};
    if (!known.contains(propertyOrLabel))
        return propertyOrLabel;
    // The label is looked up by its UTF-8 bytes in the addressbook table of the resource folder's
    // localized strings.
    return LocalizedStrings::text(ResourceFolder::path(), QStringLiteral("addressbook"),
                                  propertyOrLabel.toUtf8().constData());
}
