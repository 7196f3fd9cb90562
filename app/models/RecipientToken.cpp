/*
 * Turns address-book entries into recipient tokens and reads a token's number back. Any map counts
 * as an entry token and a plain string as typed text, so isDialable checks both kinds through
 * numberOfToken.
 */
#include "app/models/RecipientToken.h"

#include "platform/PhoneNumbers.h"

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

QString numberOfToken(const QVariant& token)
{
    if (isEntryToken(token))
        return token.toMap().value(QStringLiteral("unifiedPhoneNumber")).toString();
    // Any other variant type, such as a number or an invalid variant, gives no number and so is
    // never dialable.
    return token.typeId() == QMetaType::QString ? token.toString() : QString();
}

bool isDialable(const QVariant& token, const QString& region)
{
    const QString number = numberOfToken(token);
    return !number.isEmpty() && PhoneNumbers::formatE164(number, region).has_value() &&
           PhoneNumbers::isPossibleNumber(number, region);
}

} // namespace RecipientToken
