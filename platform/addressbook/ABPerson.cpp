#include "platform/addressbook/ABPerson.h"

#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"

QVariant ABGroup::valueForProperty(const QString& property) const
{
    if (property == kABGroupNameProperty && !m_name.isNull())
        return m_name;
    return {};
}

QVariant ABPerson::valueForProperty(const QString& property) const
{
    const auto text = [](const QString& value) { return value.isNull() ? QVariant() : value; };
    if (property == kABFirstNameProperty)
        return text(m_firstName);
    if (property == kABMiddleNameProperty)
        return text(m_middleName);
    if (property == kABLastNameProperty)
        return text(m_lastName);
    if (property == kABOrganizationProperty)
        return text(m_organization);
    if (property == kABNicknameProperty)
        return text(m_nickname);
    if (property == kABPersonFlags)
        return m_flags;
    if (property == kABPhoneProperty) {
        if (m_phones.isEmpty())
            return {};
        ABMultiValue phones;
        for (const Phone& phone : m_phones)
            phones.append(m_uniqueId + QLatin1Char('/') + phone.key, phone.label, phone.value);
        return QVariant::fromValue(phones);
    }
    return {};
}

QList<ABGroup> ABPerson::parentGroups() const
{
    QList<ABGroup> groups;
    groups.reserve(m_groupNames.size());
    for (const QString& name : m_groupNames)
        groups.append(ABGroup(name));
    return groups;
}

void ABPerson::appendPhone(const QString& key, const QString& label, const QString& value)
{
    m_phones.append({key, label, value});
}

QString ABLocalizedPropertyOrLabel(const QString& propertyOrLabel)
{
    static const QStringList known = {
        kABPhoneMobileLabel,  kABPhoneWorkLabel,  kABPhoneHomeLabel, kABPhoneWorkFAXLabel,
        kABPhoneHomeFAXLabel, kABPhonePagerLabel, kABPhoneMainLabel, kABOtherLabel};
    if (!known.contains(propertyOrLabel))
        return propertyOrLabel;
    return LocalizedStrings::text(ResourceFolder::path(), QStringLiteral("addressbook"),
                                  propertyOrLabel.toUtf8().constData());
}
