/*
 * Keeps the address-book entries a search shows, narrowed by the current filter. setContent copies
 * the non-null entries, stable-sorts them by the sort key, numbers their persons, drops the
 * selection and every cache, folds the search keys' columns in parallel and then calls rearrange.
 * rearrange reuses the hits of an equal recent filter, or tests only the smallest recent hit set
 * that the new filter narrows, then maps the old selection onto the new rows and resets the model.
 * Each key's folded values are built lazily into m_folded, and they and the recent hits hold
 * positions in m_content, so both are cleared whenever the content changes.
 */
#include "app/models/PhoneEntriesController.h"

#include "app/addressbook/PhoneBook.h"

#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {
// Enough for the prefixes of a name typed and erased again.
constexpr size_t kRecentFilters = 24;

// The comparisons of a keystroke run tens of thousands of times over short texts: plain loops
// over code units beat the general string search here. Both texts are folded already.
inline bool isWordStart(const char16_t* value, size_t i)
{
    // A word starts at the first unit or after a blank or hyphen: in "hans-peter", position 5
    // ("p") qualifies.
    return i == 0 || value[i - 1] == u' ' || value[i - 1] == u'-';
}

// Whether a word of the value (after its start, a blank or a hyphen) begins with the text:
// "Kanzlei Hartmann" begins with "hart" as "Hans-Peter" does with "peter".
inline bool beginsWithFolded(const char16_t* value, size_t valueLength, const QString& text)
{
    // The text must not be empty, since needle[0] is read; clause texts never are.
    const size_t length = size_t(text.size());
    if (valueLength < length)
        return false;
    const auto* needle = reinterpret_cast<const char16_t*>(text.utf16());
    // Last start at which the text still fits: for "kanzlei hartmann" (16) and "hart" (4), last is
    // 12, and the match comes at 8, right after the blank at 7.
    const size_t last = valueLength - length;
    for (size_t i = 0; i <= last; ++i)
        if (isWordStart(value, i) && value[i] == needle[0] &&
            std::char_traits<char16_t>::compare(value + i, needle, length) == 0)
            return true;
    return false;
}

// Like beginsWithFolded but at any position: the first unit is compared alone, then the remaining
// length - 1 units from i + 1.
inline bool containsFolded(const char16_t* value, size_t valueLength, const QString& text)
{
    const size_t length = size_t(text.size());
    if (valueLength < length)
        return false;
    const auto* needle = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t first = needle[0];
    const size_t last = valueLength - length;
    for (size_t i = 0; i <= last; ++i)
        if (value[i] == first &&
            std::char_traits<char16_t>::compare(value + i + 1, needle + 1, length - 1) == 0)
            return true;
    return false;
}

// The folded form of a value; a text that is folded already (digits, lower-case ASCII) is
// shared, not copied.
QString folded(const QString& value)
{
    // Stops at the first non-ASCII unit, which sends the value to the general folding.
    bool ascii = true;
    bool lower = true;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            lower = false;
    }
    if (ascii && lower)
        return value;
    // ASCII with capitals: only A–Z move down, so "Meier" becomes "meier".
    if (ascii) {
        QString result = value;
        for (QChar& c : result)
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(char16_t(c.unicode() + ('a' - 'A')));
        return result;
    }
    return Predicate::foldedForComparison(value);
}
} // namespace

PhoneEntriesController::FoldedFilter
PhoneEntriesController::FoldedFilter::fromPredicate(const Predicate& predicate)
{
    FoldedFilter filter;
    // A std::function so the lambda can call itself for the branches of an OR. It returns false
    // for any form it cannot fold, which makes the whole predicate evaluated as it stands.
    const std::function<bool(const Predicate&)> add = [&](const Predicate& part) {
        switch (part.kind()) {
        case Predicate::Kind::Constant:
            // A true constant makes the filter pass every entry; a false one adds nothing to the
            // OR.
            filter.everyEntry = filter.everyEntry || part.constantValue();
            return true;
        case Predicate::Kind::BeginsWith:
        case Predicate::Kind::Contains: {
            const std::optional<PhoneBookEntry::Key> key = PhoneBookEntry::textKeyNamed(part.key());
            // A key without a text column cannot be folded, so the predicate falls back to
            // evaluation as it stands.
            if (!key)
                return false;
            // An empty text is neither a prefix nor a substring of anything.
            if (!part.foldedText().isEmpty())
                filter.clauses.append({*key,
                                       part.kind() == Predicate::Kind::BeginsWith
                                           ? Comparison::BeginsWith
                                           : Comparison::Contains,
                                       part.foldedText()});
            return true;
        }
        case Predicate::Kind::Or:
            for (const Predicate& sub : part.subpredicates())
                if (!add(sub))
                    return false;
            return true;
        case Predicate::Kind::Equal:
        case Predicate::Kind::And:
            break;
        }
        return false;
    };
    // The as-it-stands filter: neither every entry nor clauses.
    if (!add(predicate))
        return FoldedFilter{false, true, {}};
    // Once every entry passes, clauses change nothing; clearing them makes "TRUE OR firstName
    // beginswith x" equal to "TRUE", so cache lookups by == find it.
    if (filter.everyEntry)
        filter.clauses.clear();
    return filter;
}

bool PhoneEntriesController::FoldedFilter::implies(const FoldedFilter& other) const
{
    // An as-it-stands filter has no comparisons to judge, so it is never said to imply or be
    // implied.
    if (asItStands || other.asItStands)
        return false;
    // Every clause of this OR must be implied by some clause of the other's OR, so each match of
    // this filter is a match of the other.
    if (other.everyEntry || matchesNoEntry())
        return true;
    if (everyEntry)
        return false;
    const auto clauseImplies = [](const Clause& clause, const Clause& candidate) {
        if (clause.key != candidate.key)
            return false;
        // A value matching the clause contains its text and so any part of it: contains "mann"
        // implies contains "man", and beginswith "hart" implies contains "art".
        if (candidate.comparison == Comparison::Contains)
            return clause.foldedText.contains(candidate.foldedText);
        // Only a longer prefix implies a prefix: beginswith "hart" implies beginswith "har", but
        // contains "hart" does not.
        return clause.comparison == Comparison::BeginsWith &&
               clause.foldedText.startsWith(candidate.foldedText);
    };
    return std::all_of(clauses.begin(), clauses.end(), [&](const Clause& clause) {
        return std::any_of(
            other.clauses.begin(), other.clauses.end(),
            [&](const Clause& candidate) { return clauseImplies(clause, candidate); });
    });
}

PhoneEntriesController::PhoneEntriesController(QObject* parent) : QAbstractListModel(parent) {}

PhoneEntriesController::~PhoneEntriesController() = default;

void PhoneEntriesController::bindContent(PhoneBook* phoneBook)
{
    // Only this controller's connections to the old book are dropped.
    if (m_phoneBook)
        disconnect(m_phoneBook, nullptr, this, nullptr);
    m_phoneBook = phoneBook;
    if (phoneBook) {
        connect(phoneBook, &PhoneBook::entriesChanged, this,
                [this] { setContent(m_phoneBook->allEntries()); });
        setContent(phoneBook->allEntries());
    } else {
        setContent({});
    }
}

void PhoneEntriesController::setContent(const QList<PhoneBookEntryPtr>& entries)
{
    m_content.assign(entries.cbegin(), entries.cend());
    // Null entries are removed, since the sort, the person keys and the folding dereference every
    // entry.
    m_content.erase(std::remove(m_content.begin(), m_content.end(), nullptr), m_content.end());
    // stable_sort keeps the incoming order among equal values; without a sort key the entries keep
    // their order.
    if (m_sortKey) {
        const PhoneBookEntry::Key key = *m_sortKey;
        std::stable_sort(m_content.begin(), m_content.end(),
                         [key](const PhoneBookEntryPtr& a, const PhoneBookEntryPtr& b) {
                             return QString::compare(a->value(key), b->value(key)) < 0;
                         });
    }
    // Persons are numbered by first appearance in sorted order: IDs "b", "a", "b" give 0, 1, 0.
    QHash<QString, int> persons;
    persons.reserve(qsizetype(m_content.size()));
    m_sortPersonKeys.clear();
    m_sortPersonKeys.reserve(m_content.size());
    for (const PhoneBookEntryPtr& entry : m_content) {
        const QString person = entry->value(PhoneBookEntry::Key::sortPersonID);
        auto found = persons.constFind(person);
        if (found == persons.constEnd())
            found = persons.insert(person, int(persons.size()));
        m_sortPersonKeys.push_back(*found);
    }
    // The entries are new objects: nothing stays selected.
    m_selection.clear();
    // The old arranged positions point into the old content.
    m_arranged.clear();
    // The folded columns and recent hits hold positions in the old content, so they must be
    // rebuilt.
    resetCaches();
    // Blocks until every search key's column is folded; each task fills the m_folded slot of its
    // own key.
    QtConcurrent::blockingMap(m_searchKeys, [this](PhoneBookEntry::Key key) { foldedValues(key); });
    rearrange();
}

void PhoneEntriesController::setSortKey(std::optional<PhoneBookEntry::Key> key)
{
    m_sortKey = key;
    // A copy, because setContent reassigns m_content from its argument; the re-sort also clears
    // the selection.
    const QList<PhoneBookEntryPtr> entries(m_content.cbegin(), m_content.cend());
    setContent(entries);
}

void PhoneEntriesController::setSearchKeys(const QList<PhoneBookEntry::Key>& keys)
{
    // One task per key: each folds a column of its own.
    m_searchKeys.clear();
    for (PhoneBookEntry::Key key : keys)
        if (!m_searchKeys.contains(key))
            m_searchKeys.append(key);
    // Folds the new keys for the present content at once.
    QtConcurrent::blockingMap(m_searchKeys, [this](PhoneBookEntry::Key key) { foldedValues(key); });
}

void PhoneEntriesController::resetCaches()
{
    for (auto& values : m_folded)
        values.reset();
    m_recent.clear();
}

void PhoneEntriesController::setFilterPredicate(const Predicate& predicate)
{
    // Kept for filters that must be evaluated as they stand.
    m_predicate = predicate;
    m_filter = FoldedFilter::fromPredicate(predicate);
    rearrange();
}

const PhoneEntriesController::FoldedColumn&
PhoneEntriesController::foldedValues(PhoneBookEntry::Key key) const
{
    // Indexed by the key's value, so the key must be one of the kTextKeyCount text keys.
    auto& slot = m_folded[size_t(key)];
    if (!slot) {
        FoldedColumn column;
        // One offset more than entries: values "ab", "", "c" give characters "abc" and offsets 0,
        // 2, 2, 3.
        column.offsets.reserve(m_content.size() + 1);
        column.offsets.push_back(0);
        for (const PhoneBookEntryPtr& entry : m_content) {
            const QString value = folded(entry->value(key));
            const auto* begin = reinterpret_cast<const char16_t*>(value.utf16());
            column.characters.insert(column.characters.end(), begin, begin + value.size());
            column.offsets.push_back(quint32(column.characters.size()));
        }
        slot = std::move(column);
    }
    return *slot;
}

PhoneEntriesController::Hits PhoneEntriesController::filtered(const Hits* candidates) const
{
    Hits hits;
    if (m_filter.matchesNoEntry())
        return hits;
    // Every position, whatever the candidates.
    if (m_filter.everyEntry) {
        hits.resize(m_content.size());
        std::iota(hits.begin(), hits.end(), 0);
        return hits;
    }
    // Evaluates the predicate on each entry of the whole content; candidates are not used.
    if (m_filter.asItStands) {
        const int n = int(m_content.size());
        for (int position = 0; position < n; ++position)
            if (m_predicate.evaluateWithObject(*m_content[size_t(position)]))
                hits.push_back(position);
        return hits;
    }
    // One column of folded values per clause, looked up once.
    std::vector<const FoldedColumn*> columns;
    for (const FoldedFilter::Clause& clause : std::as_const(m_filter.clauses))
        columns.push_back(&foldedValues(clause.key));
    const auto& clauses = m_filter.clauses;
    const auto test = [&](int position) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const FoldedColumn& column = *columns[c];
            const quint32 begin = column.offsets[size_t(position)];
            const size_t length = column.offsets[size_t(position) + 1] - begin;
            // An empty value matches no clause text, since none is empty.
            if (length == 0)
                continue;
            const char16_t* value = column.characters.data() + begin;
            const auto& clause = clauses[qsizetype(c)];
            if (clause.comparison == FoldedFilter::Comparison::BeginsWith
                    ? beginsWithFolded(value, length, clause.foldedText)
                    : containsFolded(value, length, clause.foldedText))
                return true;
        }
        return false;
    };
    // Candidates are ascending hits, so the result stays ascending, as the lower_bound in
    // rearrange needs.
    if (candidates) {
        for (int position : *candidates)
            if (test(position))
                hits.push_back(position);
    } else {
        const int n = int(m_content.size());
        for (int position = 0; position < n; ++position)
            if (test(position))
                hits.push_back(position);
    }
    return hits;
}

void PhoneEntriesController::rearrange()
{
    std::vector<int> selectedPositions;
    // Content positions of the selected rows, read before m_arranged is replaced.
    for (int row : std::as_const(m_selection))
        selectedPositions.push_back(m_arranged[size_t(row)]);

    Hits hits;
    const auto same = std::find_if(m_recent.begin(), m_recent.end(),
                                   [this](const CachedHits& c) { return c.filter == m_filter; });
    if (same != m_recent.end()) {
        hits = same->hits;
        // Moving the hit entry to the end keeps m_recent in order of use, so the front is the
        // least recently used.
        std::rotate(same, same + 1, m_recent.end()); // most recent last
    } else {
        // The smallest set of recent hits that the new filter only narrows.
        const Hits* candidates = nullptr;
        // Typing "har" then "hart" tests only the hits of "har", since beginswith "hart" implies
        // beginswith "har".
        for (const CachedHits& cached : m_recent)
            if (m_filter.implies(cached.filter) &&
                (!candidates || cached.hits.size() < candidates->size()))
                candidates = &cached.hits;
        hits = filtered(candidates);
        // Only clause filters are cached; the others are computed without searching.
        if (!m_filter.matchesNoEntry() && !m_filter.everyEntry && !m_filter.asItStands) {
            // At 24 entries the least recently used one, at the front, is dropped first.
            if (m_recent.size() == kRecentFilters)
                m_recent.erase(m_recent.begin());
            m_recent.push_back({m_filter, hits});
        }
    }

    beginResetModel();
    m_arranged = std::move(hits);
    QList<int> selection;
    for (int position : selectedPositions) {
        // Both lists ascend, so the new rows ascend too; selected entries that no longer pass drop
        // out.
        const auto it = std::lower_bound(m_arranged.begin(), m_arranged.end(), position);
        if (it != m_arranged.end() && *it == position)
            selection.append(int(it - m_arranged.begin()));
    }
    // A selected entry moving from row 5 to row 2 counts as a change too.
    const bool selectionChanged = selection != m_selection;
    m_selection = selection;
    endResetModel();
    Q_EMIT arrangedObjectsChanged();
    if (selectionChanged)
        Q_EMIT selectionIndexesChanged();
}

QList<PhoneBookEntryPtr> PhoneEntriesController::arrangedObjects() const
{
    QList<PhoneBookEntryPtr> objects;
    objects.reserve(qsizetype(m_arranged.size()));
    for (int position : m_arranged)
        objects.append(m_content[size_t(position)]);
    return objects;
}

QList<PhoneBookEntryPtr> PhoneEntriesController::selectedObjects() const
{
    QList<PhoneBookEntryPtr> objects;
    for (int row : m_selection)
        objects.append(arrangedObjectAt(row));
    return objects;
}

void PhoneEntriesController::setSelectionIndexes(const QList<int>& rows)
{
    // Rows outside 0..count()-1 are dropped, then sorted and deduplicated: {3, -1, 3, 1} with
    // count 4 gives {1, 3}.
    QList<int> selection;
    for (int row : rows)
        if (row >= 0 && row < count())
            selection.append(row);
    std::sort(selection.begin(), selection.end());
    selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT selectionIndexesChanged();
}

void PhoneEntriesController::selectNext()
{
    if (count() == 0)
        return;
    // A selection of several rows collapses to one; at the last row nothing changes.
    if (m_selection.isEmpty())
        setSelectionIndex(0);
    else if (m_selection.first() + 1 < count())
        setSelectionIndex(m_selection.first() + 1);
}

void PhoneEntriesController::selectPrevious()
{
    if (!m_selection.isEmpty() && m_selection.first() > 0)
        setSelectionIndex(m_selection.first() - 1);
}

int PhoneEntriesController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant PhoneEntriesController::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and child indexes get an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PhoneBookEntry& entry = *arrangedObjectAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.displayString();
    case Qt::DecorationRole:
        return entry.personImage();
    default:
        break;
    }
    // Roles from FirstKeyRole onwards index allKeys(); roles past its end get an empty value.
    const int key = role - FirstKeyRole;
    if (key >= 0 && key < PhoneBookEntry::allKeys().size())
        return entry.valueForKey(PhoneBookEntry::allKeys().at(key));
    return {};
}

QHash<int, QByteArray> PhoneEntriesController::roleNames() const
{
    // The base role names, plus one per key, named by the key in UTF-8.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    const QStringList& keys = PhoneBookEntry::allKeys();
    for (int i = 0; i < keys.size(); ++i)
        names.insert(FirstKeyRole + i, keys.at(i).toUtf8());
    return names;
}
