#include "app/models/RecipientToken.h"

namespace RecipientToken {

QVariantMap tokenForEntry(const PhoneBookEntry& entry)
{
    return {{QStringLiteral("unifiedPhoneNumber"), entry.unifiedPhoneNumber()},
            {QStringLiteral("uniqueID"), entry.uniqueID()},
            {QStringLiteral("ABRecordID"), entry.ABRecordID()}};
}

bool isEntryToken(const QVariant& token)
{
    return token.userType() == QMetaType::QVariantMap;
}

} // namespace RecipientToken
