#pragma once

#include "platform/addressbook/ABPerson.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

class PhoneBookEntry;
// Entries are shared by the mirror's list and map, by models and by tokens; none changes
// after it is made.
using PhoneBookEntryPtr = std::shared_ptr<const PhoneBookEntry>;

// One phone number of one person of the address book, or a hand-made number. Its values are
// read by key name (the keys below); every value may be absent, and an empty text counts as
// absent.
class PhoneBookEntry
{
public:
    enum class Key
    {
        uniqueID,
        sortPersonID,
        firstNameSortPersonID,
        lastName,
        firstName,
        middleName,
        companyName,
        phoneNumber,
        unifiedPhoneNumber,
        phoneLabel,
        ABRecordID,
        searchableInformation,
        phoneString,
    };
    static constexpr int kTextKeyCount = 13;

    // Every key, in the order of the entry's fields (the texts, then "personImage" and
    // "bigImage").
    [[nodiscard]] static const QStringList& allKeys();
    // The text key of that name; none for the images and unknown names.
    [[nodiscard]] static std::optional<Key> textKeyNamed(const QString& name);

    // One entry per phone value of each person, in the order of persons and of their values.
    [[nodiscard]] static QList<PhoneBookEntryPtr>
    entriesWithABRecords(const QList<ABPerson>& people);
    // A hand-made entry. An absent name is a null or empty text; `incoming` picks the image.
    [[nodiscard]] static PhoneBookEntryPtr entryWithFirstName(const QString& firstName,
                                                              const QString& lastName,
                                                              const QString& number, bool incoming);

    // QString for the text keys, QImage for "personImage" and "bigImage"; invalid when the value
    // is absent or the key unknown.
    [[nodiscard]] QVariant valueForKey(const QString& key) const;
    [[nodiscard]] QString value(Key key) const { return m_values[static_cast<size_t>(key)]; }
    [[nodiscard]] QImage personImage() const { return m_personImage; }
    [[nodiscard]] QImage bigImage() const { return m_bigImage; }
    [[nodiscard]] bool isHandMade() const { return value(Key::ABRecordID).isNull(); }

    [[nodiscard]] QString uniqueID() const { return value(Key::uniqueID); }
    [[nodiscard]] QString ABRecordID() const { return value(Key::ABRecordID); }
    [[nodiscard]] QString unifiedPhoneNumber() const { return value(Key::unifiedPhoneNumber); }
    [[nodiscard]] QString phoneString() const { return value(Key::phoneString); }

    // The values of `keys` concatenated in order without separator; absent ones skipped.
    [[nodiscard]] QString combinedStringForFieldArray(const QStringList& keys) const;
    // The name with the label (address-book entry) or the number (hand-made) in parentheses.
    [[nodiscard]] QString displayString() const;
    // The name alone; empty when the entry has none.
    [[nodiscard]] QString displayStringName() const;

    // Only while an entry is being made; set the texts and images, then updateDependentValues.
    void setValue(Key key, const QString& text);
    void setImages(const QImage& personImage, const QImage& bigImage);
    // Computes unifiedPhoneNumber, sortPersonID, firstNameSortPersonID and phoneString from the
    // other values, with the current locale's region.
    void updateDependentValues();

private:
    [[nodiscard]] QStringList nameParts() const;
    // With the region's "00" + calling code and national prefix, as read for a whole batch.
    void updateDependentValues(const QString& callingCodePrefix, const QString& nationalPrefix);

    std::array<QString, kTextKeyCount> m_values;
    QImage m_personImage;
    QImage m_bigImage;
};
