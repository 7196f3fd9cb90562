#pragma once

#include "app/addressbook/PhoneBookEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Small address books for the recipient tests.
namespace RecipientFixtures {

// Writes a vCard file into the default address-book folder of this test run.
bool writeCard(const QString& fileName, const QByteArray& card);
// The cards of the search tests (see the .cpp for who is who).
bool writeSearchCards();

// Entries of persons given as "id:first:last:company" with `numbers` phone numbers each, in
// order; labels "mobile", "work", "home", ...
QList<PhoneBookEntryPtr> entries(const QList<QPair<QString, int>>& persons);

// The distinct names (displayStringName) of entries, sorted.
QStringList names(const QList<PhoneBookEntryPtr>& entries);

} // namespace RecipientFixtures
