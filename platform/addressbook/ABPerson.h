#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// Property names of the address book's persons and groups.
inline const QString kABFirstNameProperty = QStringLiteral("First");
inline const QString kABMiddleNameProperty = QStringLiteral("Middle");
inline const QString kABLastNameProperty = QStringLiteral("Last");
inline const QString kABOrganizationProperty = QStringLiteral("Organization");
inline const QString kABNicknameProperty = QStringLiteral("Nickname");
inline const QString kABPhoneProperty = QStringLiteral("Phone");
inline const QString kABPersonFlags = QStringLiteral("ABPersonFlags");
inline const QString kABGroupNameProperty = QStringLiteral("GroupName");

// Values of kABPersonFlags.
inline constexpr int kABShowAsMask = 7;
inline constexpr int kABShowAsPerson = 0;
inline constexpr int kABShowAsCompany = 1;

// Labels of phone values. ABLocalizedPropertyOrLabel turns them into the user's language.
inline const QString kABPhoneMobileLabel = QStringLiteral("mobile");
inline const QString kABPhoneWorkLabel = QStringLiteral("work");
inline const QString kABPhoneHomeLabel = QStringLiteral("home");
inline const QString kABPhoneWorkFAXLabel = QStringLiteral("work fax");
inline const QString kABPhoneHomeFAXLabel = QStringLiteral("home fax");
inline const QString kABPhonePagerLabel = QStringLiteral("pager");
inline const QString kABPhoneMainLabel = QStringLiteral("main");
inline const QString kABOtherLabel = QStringLiteral("other");

// An ordered list of labelled values, each with an identifier that stays the same while the
// value exists.
class ABMultiValue
{
public:
    [[nodiscard]] int count() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QString identifierAtIndex(int index) const
    {
        return m_items.at(index).identifier;
    }
    [[nodiscard]] QString labelAtIndex(int index) const { return m_items.at(index).label; }
    [[nodiscard]] QString valueAtIndex(int index) const { return m_items.at(index).value; }

    void append(const QString& identifier, const QString& label, const QString& value)
    {
        m_items.append({identifier, label, value});
    }

    friend bool operator==(const ABMultiValue&, const ABMultiValue&) = default;

private:
    struct Item
    {
        QString identifier;
        QString label;
        QString value;
        friend bool operator==(const Item&, const Item&) = default;
    };
    QList<Item> m_items;
};
Q_DECLARE_METATYPE(ABMultiValue)

class ABGroup
{
public:
    explicit ABGroup(QString name) : m_name(std::move(name)) {}
    // kABGroupNameProperty gives the name; other properties are absent.
    [[nodiscard]] QVariant valueForProperty(const QString& property) const;

private:
    QString m_name;
};

// One card of the address book. An implicitly shared value type; absent properties are null
// texts.
class ABPerson
{
public:
    ABPerson();
    ABPerson(const ABPerson&);
    ABPerson& operator=(const ABPerson&);
    ~ABPerson();

    [[nodiscard]] QString uniqueId() const;
    // kABFirstNameProperty ... kABNicknameProperty: QString; kABPersonFlags: int;
    // kABPhoneProperty: ABMultiValue. Invalid for an absent property.
    [[nodiscard]] QVariant valueForProperty(const QString& property) const;
    // The photo's encoded bytes, empty when the card has none.
    [[nodiscard]] QByteArray imageData() const;
    [[nodiscard]] QList<ABGroup> parentGroups() const;

    void setUniqueId(const QString& uniqueId);
    // Empty texts are stored as absent.
    void setFirstName(const QString& text);
    void setMiddleName(const QString& text);
    void setLastName(const QString& text);
    void setOrganization(const QString& text);
    void setNickname(const QString& text);
    void setFlags(int flags);
    void setImageData(const QByteArray& data);
    void setGroupNames(const QStringList& names);
    // `key` tells one number of the card from the others; the phone value's identifier is made
    // from the person's id and this key.
    void appendPhone(const QString& key, const QString& label, const QString& value);
    [[nodiscard]] int phoneCount() const;

    friend bool operator==(const ABPerson& a, const ABPerson& b);

private:
    struct Data;
    QSharedDataPointer<Data> d;
};

// The label or property name in the user's language; a text that is neither comes back as it
// is.
[[nodiscard]] QString ABLocalizedPropertyOrLabel(const QString& propertyOrLabel);
