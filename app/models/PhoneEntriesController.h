#pragma once

#include "app/addressbook/PhoneBookEntry.h"
#include "app/addressbook/Predicate.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <array>
#include <optional>
#include <vector>

class PhoneBook;

// The results controller of the recipient search: the address-book entries (its content),
// sorted by one key, ascending, and narrowed by a filter; the remaining entries are its
// arranged objects, one row each. It keeps a selection of arranged rows, which survives a new
// filter for the entries that stay.
//
// A keystroke filters tens of thousands of entries, so the values compared are folded once per
// entry and key, a filter that only narrows the last one looks at the last hits alone, and the
// hits of recent filters are kept (a Backspace finds them again).
class PhoneEntriesController : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        // Qt::UserRole + 1 + n: the value of PhoneBookEntry::allKeys()[n].
        FirstKeyRole = Qt::UserRole + 1,
    };

    explicit PhoneEntriesController(QObject* parent = nullptr);
    ~PhoneEntriesController() override;

    // The content follows the mirror's "allEntries": it is read again after every change.
    void bindContent(PhoneBook* phoneBook);
    void setContent(const QList<PhoneBookEntryPtr>& entries);
    [[nodiscard]] qsizetype contentCount() const { return qsizetype(m_content.size()); }
    // One ascending sort descriptor; entries without the value come first.
    void setSortKey(std::optional<PhoneBookEntry::Key> key);
    // Keys that filters compare: their values are folded (in parallel) whenever the content
    // is set, so that the first keystroke does not wait for it. Others are folded on first use.
    void setSearchKeys(const QList<PhoneBookEntry::Key>& keys);

    void setFilterPredicate(const Predicate& predicate);
    [[nodiscard]] const Predicate& filterPredicate() const { return m_predicate; }

    [[nodiscard]] int count() const { return int(m_arranged.size()); }
    [[nodiscard]] const PhoneBookEntryPtr& arrangedObjectAt(int row) const
    {
        return m_content[size_t(m_arranged[size_t(row)])];
    }
    [[nodiscard]] QList<PhoneBookEntryPtr> arrangedObjects() const;
    // A number standing for the arranged entry's "sortPersonID": equal for equal values.
    [[nodiscard]] int sortPersonKeyAt(int row) const
    {
        return m_sortPersonKeys[size_t(m_arranged[size_t(row)])];
    }

    // Ascending rows.
    [[nodiscard]] const QList<int>& selectionIndexes() const { return m_selection; }
    [[nodiscard]] QList<PhoneBookEntryPtr> selectedObjects() const;
    // Rows outside the arranged objects are left out.
    void setSelectionIndexes(const QList<int>& rows);
    void setSelectionIndex(int row) { setSelectionIndexes({row}); }
    // The row after the first selected one; the first row when nothing is selected.
    void selectNext();
    // The row before the first selected one; nothing when nothing or the first is selected.
    void selectPrevious();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void arrangedObjectsChanged();
    void selectionIndexesChanged();

private:
    using Hits = std::vector<int>; // ascending positions in m_content

    // The filter predicate in the form a keystroke evaluates: an OR of case- and diacritic-
    // insensitive comparisons of one entry value with a folded text, or every entry. A
    // predicate of another form (equality, AND, an unknown key) is evaluated as it stands.
    struct FoldedFilter
    {
        enum class Comparison
        {
            BeginsWith,
            Contains,
        };
        struct Clause
        {
            PhoneBookEntry::Key key;
            Comparison comparison;
            QString foldedText; // never empty
            bool operator==(const Clause&) const = default;
        };
        bool everyEntry = false;
        bool asItStands = false;
        QList<Clause> clauses;

        static FoldedFilter fromPredicate(const Predicate& predicate);
        [[nodiscard]] bool matchesNoEntry() const
        {
            return !everyEntry && !asItStands && clauses.isEmpty();
        }
        // True when every entry this filter lets through `other` lets through too (judged from
        // the comparisons alone, so a false answer proves nothing).
        [[nodiscard]] bool implies(const FoldedFilter& other) const;
        bool operator==(const FoldedFilter&) const = default;
    };

    void rearrange();
    [[nodiscard]] Hits filtered(const Hits* candidates) const;
    // One key's folded values of all content entries, end to end in one buffer: a keystroke
    // reads them in order instead of chasing one allocation per value.
    struct FoldedColumn
    {
        std::vector<char16_t> characters;
        std::vector<quint32> offsets; // value i is [offsets[i], offsets[i + 1])
    };
    const FoldedColumn& foldedValues(PhoneBookEntry::Key key) const;
    void resetCaches();

    QPointer<PhoneBook> m_phoneBook;
    std::optional<PhoneBookEntry::Key> m_sortKey;
    std::vector<PhoneBookEntryPtr> m_content; // sorted
    std::vector<int> m_sortPersonKeys;        // per content entry
    QList<PhoneBookEntry::Key> m_searchKeys;
    Predicate m_predicate = Predicate::predicateWithValue(false);
    FoldedFilter m_filter;
    Hits m_arranged;
    QList<int> m_selection;

    mutable std::array<std::optional<FoldedColumn>, PhoneBookEntry::kTextKeyCount> m_folded;
    // Hits of recent filters, newest last.
    struct CachedHits
    {
        FoldedFilter filter;
        Hits hits;
    };
    std::vector<CachedHits> m_recent;
};
