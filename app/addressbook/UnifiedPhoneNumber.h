#pragma once

#include <QString>

namespace SearchingAdditions {

// The normalised form of a phone number: lower-cased; a leading "int" kept; every character of
// "+0123456789*#" kept; a letter a-z after the first kept character turned into its telephone
// keypad digit; everything else dropped. May be empty.
[[nodiscard]] QString unifiedPhoneNumber(const QString& text);

} // namespace SearchingAdditions

namespace PhoneAdditions {
using SearchingAdditions::unifiedPhoneNumber;
} // namespace PhoneAdditions
