/*
 * Keeps the entries both in a uniqueID map and in an ordered list, wrapping every mutation in
 * willChange/didChange brackets that count their nesting depth. Removals only null out list slots,
 * found through the positions multi-hash, and compact squeezes those holes out at the outermost
 * didChange or on the next allEntries read. databaseDidChange reconciles the mirror with an
 * externally edited address book inside one outer bracket and then queues a change notification.
 */
#include "app/addressbook/PhoneBook.h"

#include "app/addressbook/UnifiedPhoneNumber.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/addressbook/ABAddressBook.h"

#include <QCoreApplication>
#include <QSet>

namespace {
const QString kEntriesByUniqueIDKey = QStringLiteral("entriesByUniqueID");
const QString kAllEntriesKey = QStringLiteral("allEntries");
} // namespace

PhoneBook* PhoneBook::sharedInstance()
{
    static PhoneBook* instance =
        new PhoneBook(ABAddressBook::sharedAddressBook(), QCoreApplication::instance());
    return instance;
}

PhoneBook::PhoneBook(ABAddressBook* addressBook, QObject* parent)
    : QObject(parent), m_addressBook(addressBook)
{
    // No listener can be connected while the constructor runs, so the brackets emitted while
    // filling reach no one.
    fillWithAddressBookEntries();
    connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            &PhoneBook::databaseDidChange);
}

void PhoneBook::willChange()
{
    // Only the outermost bracket emits entriesAboutToChange, so a bulk update shows as one model
    // reset.
    if (m_changeDepth++ == 0)
        Q_EMIT entriesAboutToChange();
    Q_EMIT willChangeValueForKey(kEntriesByUniqueIDKey);
    Q_EMIT willChangeValueForKey(kAllEntriesKey);
}

void PhoneBook::didChange()
{
    Q_EMIT didChangeValueForKey(kAllEntriesKey);
    Q_EMIT didChangeValueForKey(kEntriesByUniqueIDKey);
    if (--m_changeDepth == 0) {
        // Compaction runs before entriesChanged, so listeners reading the list see no holes.
        compact();
        Q_EMIT entriesChanged();
    }
}

void PhoneBook::compact() const
{
    if (m_holes == 0)
        return;
    // Every position is rebuilt because dropping holes shifts all later indexes.
    m_allEntries.removeAll(nullptr);
    m_holes = 0;
    m_positions.clear();
    m_positions.reserve(m_allEntries.size());
    for (qsizetype i = 0; i < m_allEntries.size(); ++i)
        m_positions.insert(m_allEntries.at(i).get(), i);
}

void PhoneBook::fillWithAddressBookEntries()
{
    for (const PhoneBookEntryPtr& entry :
         PhoneBookEntry::entriesWithABRecords(m_addressBook->people()))
        addEntry(entry);
}

void PhoneBook::updateWithAddressBookEntries()
{
    QSet<QString> vanished;
    vanished.reserve(m_entriesByUniqueID.size());
    // Starts by presuming every address-book entry gone; hand-made entries never enter the set, so
    // they survive the update.
    for (const PhoneBookEntryPtr& entry : std::as_const(m_entriesByUniqueID))
        if (!entry->isHandMade())
            vanished.insert(entry->uniqueID());
    for (const PhoneBookEntryPtr& entry :
         PhoneBookEntry::entriesWithABRecords(m_addressBook->people())) {
        const QString id = entry->uniqueID();
        if (m_entriesByUniqueID.contains(id)) {
            // A known id is removed and appended again, so a refreshed entry moves to the end of
            // the list.
            removeEntryForUniqueID(id);
            addEntry(entry);
            vanished.remove(id);
        } else {
            addEntry(entry);
        }
    }
    for (const QString& id : std::as_const(vanished))
        removeEntryForUniqueID(id);
}

void PhoneBook::addEntry(const PhoneBookEntryPtr& entry)
{
    if (!entry)
        return;
    willChange();
    m_entriesByUniqueID.insert(entry->uniqueID(), entry);
    // The position is the index the entry is about to take.
    m_positions.insert(entry.get(), m_allEntries.size());
    m_allEntries.append(entry);
    didChange();
}

void PhoneBook::removeEntryForUniqueID(const QString& uniqueID)
{
    // The bracket is emitted even when the id is unknown.
    willChange();
    const auto found = m_entriesByUniqueID.constFind(uniqueID);
    if (found != m_entriesByUniqueID.constEnd()) {
        const PhoneBookEntryPtr entry = *found;
        m_entriesByUniqueID.erase(found);
        // Each occurrence becomes a hole rather than being erased, so no later element moves now;
        // compact drops the holes later.
        for (const qsizetype position : m_positions.values(entry.get())) {
            m_allEntries[position] = nullptr;
            ++m_holes;
        }
        m_positions.remove(entry.get());
    }
    didChange();
}

PhoneBookEntryPtr PhoneBook::entryForUniqueID(const QString& uniqueID) const
{
    return m_entriesByUniqueID.value(uniqueID);
}

PhoneBookEntryPtr PhoneBook::entryForNumber(const QVariant& number) const
{
    if (number.userType() != QMetaType::QString)
        return nullptr;
    const QString unified = SearchingAdditions::unifiedPhoneNumber(number.toString());
    if (unified.isEmpty()) // entries hold no empty number: an empty one is absent
        return nullptr;
    // allEntries compacts first, so no null entry is dereferenced here.
    for (const PhoneBookEntryPtr& entry : allEntries())
        if (entry->unifiedPhoneNumber() == unified)
            return entry;
    return nullptr;
}

const QList<PhoneBookEntryPtr>& PhoneBook::allEntries() const
{
    compact();
    return m_allEntries;
}

QList<PhoneBookEntryPtr> PhoneBook::filteredEntriesUsingPredicate(const Predicate& predicate) const
{
    QList<PhoneBookEntryPtr> filtered;
    for (const PhoneBookEntryPtr& entry : allEntries())
        if (predicate.evaluateWithObject(*entry))
            filtered.append(entry);
    return filtered;
}

void PhoneBook::databaseDidChange(const QString& name, QObject* object)
{
    // Ignores every other notification and changes of any other address book.
    if (name != kABDatabaseChangedExternallyNotification || object != m_addressBook)
        return;
    // The outer bracket folds the per-entry brackets of the update into a single reset.
    willChange();
    updateWithAddressBookEntries();
    didChange();
    NotificationCenter::defaultCenter()->enqueueNotificationName(kPhoneBookDidChangeNotification,
                                                                 this);
}
