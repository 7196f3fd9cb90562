/*
 * Builds and describes address-book entries, each holding Key-indexed text values and two images,
 * and derives from them a unified number, two sort keys and a phone string. entriesWithABRecords
 * turns address-book persons into one entry per phone number: photos and fallback images are
 * fetched on the calling thread first, then each person's entries are built, on the thread pool
 * for large books. entryWithFirstName makes a standalone entry with a placeholder image and a
 * fresh unique id. Derived values are only correct after updateDependentValues has run on the
 * current source fields.
 */
#include "app/addressbook/PhoneBookEntry.h"

#include "app/addressbook/ABPersonAdditions.h"
#include "app/addressbook/NamedImages.h"
#include "app/addressbook/UnifiedPhoneNumber.h"
#include "app/base/NSStringRZKAdditions.h"
#include "platform/LocalizedStrings.h"
#include "platform/PhoneNumbers.h"
#include "platform/ResourceFolder.h"

#include <QHash>
#include <QtConcurrent>

#include <algorithm>

namespace {

using Key = PhoneBookEntry::Key;

const QLatin1String kPersonImageKey("personImage");
const QLatin1String kBigImageKey("bigImage");

// Only text keys are listed, so the two image keys fall through to their own branches in
// valueForKey and give nullopt in textKeyNamed.
const QHash<QString, Key>& keysByName()
{
    static const QHash<QString, Key> keys = {
        {QStringLiteral("uniqueID"), Key::uniqueID},
        {QStringLiteral("sortPersonID"), Key::sortPersonID},
        {QStringLiteral("firstNameSortPersonID"), Key::firstNameSortPersonID},
        {QStringLiteral("lastName"), Key::lastName},
        {QStringLiteral("firstName"), Key::firstName},
        {QStringLiteral("middleName"), Key::middleName},
        {QStringLiteral("companyName"), Key::companyName},
        {QStringLiteral("phoneNumber"), Key::phoneNumber},
        {QStringLiteral("unifiedPhoneNumber"), Key::unifiedPhoneNumber},
        {QStringLiteral("phoneLabel"), Key::phoneLabel},
        {QStringLiteral("ABRecordID"), Key::ABRecordID},
        {QStringLiteral("searchableInformation"), Key::searchableInformation},
        {QStringLiteral("phoneString"), Key::phoneString},
    };
    return keys;
}

QString stringProperty(const ABPerson& person, const QString& property)
{
    return person.valueForProperty(property).toString();
}

struct NationalRule
{
    QString callingCodePrefix; // "00" and the region's calling code
    QString nationalPrefix;    // empty when the region has none
};

// For example, a region whose calling code is 49 yields the prefix "0049".
NationalRule currentNationalRule()
{
    const QString region = PhoneNumbers::currentRegion();
    return {QStringLiteral("00") + QString::number(PhoneNumbers::countryCodeForRegion(region)),
            PhoneNumbers::nationalPrefixForRegion(region, false)};
}

// The number in the form of the user's own country: "+" read as "00", and "00" with the
// region's calling code replaced by its national prefix.
QString nationalForm(const QString& unified, const QString& callingCodePrefix,
                     const QString& nationalPrefix)
{
    // With no national prefix there is nothing to substitute, so the unified form stays as it is.
    if (nationalPrefix.isEmpty())
        return unified;
    QString m = unified;
    if (m.startsWith(QLatin1Char('+')))
        m.replace(0, 1, QStringLiteral("00"));
    // Example: "+493055501234" with "0049" and "0" becomes "00493055501234", then "03055501234". A
    // number of another country comes back unchanged, still with its "+".
    if (m.startsWith(callingCodePrefix))
        return nationalPrefix + m.mid(callingCodePrefix.size());
    return unified;
}

} // namespace

std::optional<PhoneBookEntry::Key> PhoneBookEntry::textKeyNamed(const QString& name)
{
    const auto found = keysByName().constFind(name);
    if (found == keysByName().cend())
        return std::nullopt;
    return *found;
}

const QStringList& PhoneBookEntry::allKeys()
{
    static const QStringList keys = {QStringLiteral("uniqueID"),
                                     QStringLiteral("sortPersonID"),
                                     QStringLiteral("firstNameSortPersonID"),
                                     QStringLiteral("lastName"),
                                     QStringLiteral("firstName"),
                                     QStringLiteral("middleName"),
                                     QStringLiteral("companyName"),
                                     QStringLiteral("phoneNumber"),
                                     QStringLiteral("unifiedPhoneNumber"),
                                     QStringLiteral("phoneLabel"),
                                     QStringLiteral("ABRecordID"),
                                     kPersonImageKey,
                                     kBigImageKey,
                                     QStringLiteral("searchableInformation"),
                                     QStringLiteral("phoneString")};
    return keys;
}

QVariant PhoneBookEntry::valueForKey(const QString& key) const
{
    const auto found = keysByName().constFind(key);
    if (found != keysByName().constEnd()) {
        // A null stored text reads as an invalid QVariant; setValue stores empty texts as null, so
        // absent and empty fields look alike to callers.
        const QString& text = m_values[static_cast<size_t>(*found)];
        return text.isNull() ? QVariant() : QVariant(text);
    }
    if (key == kPersonImageKey)
        return m_personImage.isNull() ? QVariant() : QVariant(m_personImage);
    if (key == kBigImageKey)
        return m_bigImage.isNull() ? QVariant() : QVariant(m_bigImage);
    // Any unknown key yields an invalid QVariant.
    return {};
}

void PhoneBookEntry::setValue(Key key, const QString& text)
{
    m_values[static_cast<size_t>(key)] = text.isEmpty() ? QString() : text;
}

void PhoneBookEntry::setImages(const QImage& personImage, const QImage& bigImage)
{
    m_personImage = personImage;
    m_bigImage = bigImage;
}

QString PhoneBookEntry::combinedStringForFieldArray(const QStringList& keys) const
{
    QString combined;
    for (const QString& key : keys) {
        const QVariant value = valueForKey(key);
        // Image, unknown and empty keys contribute nothing, and the texts are joined with no
        // separator.
        if (value.userType() == QMetaType::QString)
            combined += value.toString();
    }
    return combined;
}

void PhoneBookEntry::updateDependentValues()
{
    // Reads the current region on every call; batch builders use the overload to read it once for
    // all entries.
    const NationalRule rule = currentNationalRule();
    updateDependentValues(rule.callingCodePrefix, rule.nationalPrefix);
}

void PhoneBookEntry::updateDependentValues(const QString& callingCodePrefix,
                                           const QString& nationalPrefix)
{
    // Needs phoneNumber, the name fields, ABRecordID and phoneLabel set first, since every derived
    // value comes from them.
    setValue(Key::unifiedPhoneNumber,
             nationalForm(SearchingAdditions::unifiedPhoneNumber(value(Key::phoneNumber)),
                          callingCodePrefix, nationalPrefix));
    QString sortKey;
    // Parts are joined without separators; ABRecordID comes last, so persons with identical name
    // fields still get distinct keys when their record ids differ.
    for (Key key :
         {Key::lastName, Key::firstName, Key::middleName, Key::companyName, Key::ABRecordID})
        sortKey += value(key);
    setValue(Key::sortPersonID, sortKey);
    sortKey.clear();
    for (Key key :
         {Key::firstName, Key::middleName, Key::lastName, Key::companyName, Key::ABRecordID})
        sortKey += value(key);
    setValue(Key::firstNameSortPersonID, sortKey);
    // Example: label "Mobile" and number "030 555" give "Mobile: 030 555".
    setValue(Key::phoneString,
             value(Key::phoneLabel) + QStringLiteral(": ") + value(Key::phoneNumber));
}

QStringList PhoneBookEntry::nameParts() const
{
    QStringList parts;
    for (Key key : {Key::firstName, Key::middleName, Key::lastName})
        if (!value(key).isEmpty())
            parts.append(value(key));
    // The company stands in only when no personal name part is present.
    if (parts.isEmpty() && !value(Key::companyName).isEmpty())
        parts.append(value(Key::companyName));
    return parts;
}

QString PhoneBookEntry::displayStringName() const
{
    return nameParts().join(QLatin1Char(' '));
}

QString PhoneBookEntry::displayString() const
{
    QStringList parts = nameParts();
    // Hand-made entries show their number in parentheses, others their phone label, as in "First
    // Last (Mobile)".
    const QString extra = isHandMade() ? value(Key::phoneNumber) : value(Key::phoneLabel);
    if (!extra.isEmpty())
        parts.append(QLatin1Char('(') + extra + QLatin1Char(')'));
    return parts.join(QLatin1Char(' '));
}

QList<PhoneBookEntryPtr> PhoneBookEntry::entriesWithABRecords(const QList<ABPerson>& people)
{
    // Index 0 of each person's result is the 32-point image and index 1 the 64-point one.
    static const QList<QSizeF> kSizes = {QSizeF(32, 32), QSizeF(64, 64)};
    struct Person
    {
        ABPerson person;
        ABMultiValue phones;
        QImage small;
        QImage big;
        QList<PhoneBookEntryPtr> entries;
    };
    // Photos and named images on this thread (their caches are not locked); only persons with
    // a phone number look at their photo.
    QList<Person> persons;
    QList<std::pair<QByteArray, QString>> photos;
    for (const ABPerson& person : people) {
        const ABMultiValue phones = person.valueForProperty(kABPhoneProperty).value<ABMultiValue>();
        // Persons without a phone number yield no entry, so their photos are never decoded.
        if (phones.count() == 0)
            continue;
        persons.append({person, phones, {}, {}, {}});
        // photos stays index-aligned with persons, so images.at(i) below belongs to persons[i].
        photos.append({person.imageData(), person.uniqueId()});
    }
    const QList<QList<QImage>> images = ABPersonAdditions::imagesWithDataForPersons(photos, kSizes);
    const QImage companyImage = NamedImages::imageNamed(QStringLiteral("CompanyImage"));
    const QImage personImage = NamedImages::imageNamed(QStringLiteral("PersonImage"));
    for (qsizetype i = 0; i < persons.size(); ++i) {
        Person& p = persons[i];
        p.small = images.at(i).at(0);
        p.big = images.at(i).at(1);
        // A null small image means no photo or undecodable data; both sizes then share one
        // fallback, chosen by the show-as-company flag.
        if (p.small.isNull()) {
            const bool company = (p.person.valueForProperty(kABPersonFlags).toInt() &
                                  kABShowAsMask) == kABShowAsCompany;
            p.small = company ? companyImage : personImage;
            p.big = p.small;
        }
    }

    // The region cannot change while the build runs: it is read once for all entries.
    const NationalRule rule = currentNationalRule();
    // Each call writes only its own Person and only reads the shared rule, so calls can run
    // concurrently.
    const auto build = [&rule](Person& p) {
        const ABPerson& person = p.person;
        QStringList searchable;
        if (const QString nickname = stringProperty(person, kABNicknameProperty);
            !nickname.isEmpty())
            searchable.append(nickname);
        for (const ABGroup& group : person.parentGroups())
            searchable.append(group.valueForProperty(kABGroupNameProperty).toString());

        PhoneBookEntry base;
        base.setValue(Key::ABRecordID, person.uniqueId());
        base.setValue(Key::firstName, stringProperty(person, kABFirstNameProperty));
        base.setValue(Key::middleName, stringProperty(person, kABMiddleNameProperty));
        base.setValue(Key::lastName, stringProperty(person, kABLastNameProperty));
        base.setValue(Key::companyName, stringProperty(person, kABOrganizationProperty));
        base.setImages(p.small, p.big);
        base.setValue(Key::searchableInformation, searchable.join(QLatin1Char(' ')));
        p.entries.reserve(p.phones.count());
        for (int i = 0; i < p.phones.count(); ++i) {
            // Each phone starts from a copy of base with the person's shared fields, then gets its
            // own id, label and number.
            auto entry = std::make_shared<PhoneBookEntry>(base);
            entry->setValue(Key::uniqueID, p.phones.identifierAtIndex(i));
            entry->setValue(Key::phoneLabel, ABLocalizedPropertyOrLabel(p.phones.labelAtIndex(i)));
            entry->setValue(Key::phoneNumber, ABLocalizedPropertyOrLabel(p.phones.valueAtIndex(i)));
            entry->updateDependentValues(rule.callingCodePrefix, rule.nationalPrefix);
            p.entries.append(std::move(entry));
        }
    };
    // The entries of one person do not depend on any other's, so a large book is built on
    // the thread pool.
    if (persons.size() >= 512)
        QtConcurrent::blockingMap(persons, build);
    else
        std::for_each(persons.begin(), persons.end(), build);

    QList<PhoneBookEntryPtr> entries;
    // Entries come out grouped by person in input order, and in phone order within a person.
    for (const Person& p : std::as_const(persons))
        entries.append(p.entries);
    return entries;
}

PhoneBookEntryPtr PhoneBookEntry::entryWithFirstName(const QString& firstName,
                                                     const QString& lastName, const QString& number,
                                                     bool incoming)
{
    // An entry tied to no address-book person: names, number and a placeholder image chosen by the
    // call's direction.
    auto entry = std::make_shared<PhoneBookEntry>();
    entry->setValue(Key::firstName, firstName);
    entry->setValue(Key::lastName, lastName);
    const QImage image =
        NamedImages::imageNamed(incoming ? QStringLiteral("UnknownPersonImageIncoming")
                                         : QStringLiteral("UnknownPersonImageOutgoing"));
    entry->setImages(image, image);
    entry->setValue(
        Key::phoneLabel,
        LocalizedStrings::text(ResourceFolder::path(), QStringLiteral("Localizable"), "phone"));
    entry->setValue(Key::phoneNumber, number);
    entry->setValue(Key::uniqueID, NSStringRZKAdditions::UUIDString());
    // Runs last so the derived values see the number and names just set.
    entry->updateDependentValues();
    return entry;
}
