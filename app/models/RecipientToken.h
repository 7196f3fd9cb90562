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

// The number the send job dials for the token: the typed text, or the entry's unified number.
[[nodiscard]] QString numberOfToken(const QVariant& token);
// Whether the token's number can be dialled: the send job can put it into international form
// (national numbers read in `region`, PhoneNumbers::dialingRegion()) and it is not too short
// or too long for its country.
[[nodiscard]] bool isDialable(const QVariant& token, const QString& region);

} // namespace RecipientToken
