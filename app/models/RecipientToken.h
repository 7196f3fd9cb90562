#pragma once

#include "app/addressbook/PhoneBookEntry.h"

#include <QVariant>
#include <QVariantMap>

// A recipient of the field: a typed text (QString), or an address-book entry's token.
namespace RecipientToken {

// The entry's token: a map with exactly "unifiedPhoneNumber", "uniqueID" and "ABRecordID",
// each the entry's value (a null text when the entry has none).
[[nodiscard]] QVariantMap tokenForEntry(const PhoneBookEntry& entry);
[[nodiscard]] bool isEntryToken(const QVariant& token);

} // namespace RecipientToken
