#pragma once

#include "platform/addressbook/ABPerson.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads vCard 2.1, 3.0 and 4.0 text into persons. Never fails as a whole: what cannot be read
// is skipped and described in `problems`, and every readable card is returned.
namespace VCardReader {

// What one file may cost: a longer logical line is skipped, further cards are left out.
inline constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxCards = 20000;

struct Result
{
    QList<ABPerson> persons;
    QStringList problems; // one short description per kind of trouble met
};

// `sourceName` (the file's path relative to the address book) takes part in the id of a card
// without UID, which is made from it, the card's text and, for identical cards, their order.
[[nodiscard]] Result read(const QByteArray& data, const QString& sourceName);

// The label of a phone value for its TYPE parameters (lower case, one type per element), or
// for an explicit label ("X-ABLabel") when that is not empty.
[[nodiscard]] QString labelForTypes(const QStringList& types, const QString& explicitLabel = {});

} // namespace VCardReader
