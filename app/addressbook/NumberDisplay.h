#pragma once

#include <QString>

// How a fax number is shown to the user: in international form with blanks ("+49 30 55501234")
// and, where the address book knows the number, with the person's name. Stored data keep the
// number as sent; these texts are only for reading and searching. Main thread only.
namespace NumberDisplay {

// The international form, or the text as given when it does not parse.
[[nodiscard]] QString formatted(const QString& number);
// The form dialled inside the number's own country ("030 55501234"), or an empty text.
[[nodiscard]] QString national(const QString& number);
// The name of the address-book person with that number; `recordID` (the person the fax was
// sent to, when known) is preferred. Empty when the address book has none.
[[nodiscard]] QString personName(const QString& number, const QString& recordID = {});
// "Name (+49 30 55501234)", or the formatted number alone without a name.
[[nodiscard]] QString shown(const QString& number, const QString& recordID = {});

} // namespace NumberDisplay
