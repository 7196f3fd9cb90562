#pragma once

#include "app/addressbook/PhoneBookEntry.h"
#include "app/addressbook/Predicate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class ABAddressBook;

inline const QString kPhoneBookDidChangeNotification =
    QStringLiteral("PhoneBookDidChangeNotification");

// The in-memory mirror of the address book: one entry per phone number of every person, plus
// hand-made entries. One per process, on the main thread.
//
// Every change is bracketed by willChangeValueForKey("entriesByUniqueID"),
// willChangeValueForKey("allEntries") ... didChangeValueForKey("allEntries"),
// didChangeValueForKey("entriesByUniqueID"); brackets nest (an address-book update holds one
// per entry replaced). A model sits on allEntries() through the outermost bracket alone:
// entriesAboutToChange() / entriesChanged() (beginResetModel / endResetModel). Between them
// the list's order is stable: additions go to its end, removals keep the order of the rest.
// After an address-book update, "PhoneBookDidChangeNotification" (object: the mirror) is
// queued on NotificationCenter::defaultCenter(), coalesced with others not yet delivered.
class PhoneBook : public QObject
{
    Q_OBJECT
public:
    // The mirror of ABAddressBook::sharedAddressBook(), filled on first use.
    static PhoneBook* sharedInstance();

    void fillWithAddressBookEntries();
    void updateWithAddressBookEntries();
    // Puts the entry in the map under its uniqueID (replacing what was there) and appends it to
    // the list. Callers remove an entry of the same id first.
    void addEntry(const PhoneBookEntryPtr& entry);
    void removeEntryForUniqueID(const QString& uniqueID);

    [[nodiscard]] PhoneBookEntryPtr entryForUniqueID(const QString& uniqueID) const;
    // The first entry, in list order, whose unifiedPhoneNumber equals the unified form of
    // `number` (not brought into national form); none for anything but a string.
    [[nodiscard]] PhoneBookEntryPtr entryForNumber(const QVariant& number) const;
    [[nodiscard]] const QList<PhoneBookEntryPtr>& allEntries() const;
    [[nodiscard]] const QHash<QString, PhoneBookEntryPtr>& entriesByUniqueID() const
    {
        return m_entriesByUniqueID;
    }
    [[nodiscard]] QList<PhoneBookEntryPtr>
    filteredEntriesUsingPredicate(const Predicate& predicate) const;

    // The handler of the address book's change notification.
    void databaseDidChange(const QString& name, QObject* object);

    [[nodiscard]] ABAddressBook* addressBook() const { return m_addressBook; }

Q_SIGNALS:
    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    void entriesAboutToChange();
    void entriesChanged();

private:
    explicit PhoneBook(ABAddressBook* addressBook, QObject* parent);
    void willChange();
    void didChange();
    void compact() const;

    ABAddressBook* m_addressBook;
    QHash<QString, PhoneBookEntryPtr> m_entriesByUniqueID;
    // Removals leave holes (null) that the next read of the list closes, so replacing every
    // entry of a large book costs linear time.
    mutable QList<PhoneBookEntryPtr> m_allEntries;
    // Every position of an entry in the list: one entry may be added more than once.
    mutable QMultiHash<const PhoneBookEntry*, qsizetype> m_positions;
    mutable qsizetype m_holes = 0;
    int m_changeDepth = 0;
};
