#pragma once

#include "app/addressbook/PhoneBookEntry.h"
#include "app/addressbook/Predicate.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The condition by which the results controller picks address-book entries: either every
// entry, or an OR of comparisons of one text value with a text, case- and diacritic-
// insensitive ("beginswith[dc]", "contains[dc]"). It says the same as the Predicate it
// converts to, but in a form the controller evaluates over values folded once per entry, and
// in which it can tell that a new search only narrows the last one.
class PhoneEntryFilter
{
public:
    enum class Comparison
    {
        BeginsWith, // "beginswith[dc]"
        Contains,   // "contains[dc]"
    };

    struct Clause
    {
        PhoneBookEntry::Key key;
        Comparison comparison;
        QString foldedText; // never empty
        bool operator==(const Clause&) const = default;
    };

    // The filter that no entry satisfies.
    PhoneEntryFilter() = default;
    // predicateWithValue: every entry (true) or none (false).
    static PhoneEntryFilter filterWithValue(bool value);
    // One comparison. An empty text is neither a prefix nor a substring of anything, so it
    // gives the filter that no entry satisfies.
    static PhoneEntryFilter comparison(PhoneBookEntry::Key key, Comparison comparison,
                                       const QString& text);
    static PhoneEntryFilter orFilterWithSubfilters(const QList<PhoneEntryFilter>& subfilters);
    // "beginswith[dc]" and "contains[dc]"; none for any other operator text.
    static std::optional<Comparison> comparisonForOperator(const QString& operatorText);

    [[nodiscard]] bool matchesEveryEntry() const { return m_everyEntry; }
    [[nodiscard]] bool matchesNoEntry() const { return !m_everyEntry && m_clauses.isEmpty(); }
    [[nodiscard]] const QList<Clause>& clauses() const { return m_clauses; }

    // `foldedValue(key)` gives the entry's value for the key in folded form (empty: absent).
    template<typename FoldedValue> [[nodiscard]] bool evaluate(FoldedValue&& foldedValue) const
    {
        if (m_everyEntry)
            return true;
        for (const Clause& clause : m_clauses) {
            const QStringView value = foldedValue(clause.key);
            if (value.isEmpty())
                continue;
            if (clause.comparison == Comparison::BeginsWith ? value.startsWith(clause.foldedText)
                                                            : value.contains(clause.foldedText))
                return true;
        }
        return false;
    }
    [[nodiscard]] bool evaluateWithObject(const PhoneBookEntry& entry) const;

    // True when every entry that satisfies this filter also satisfies `other` (judged from
    // the comparisons alone, so a false answer proves nothing).
    [[nodiscard]] bool implies(const PhoneEntryFilter& other) const;

    // The same condition as a predicate, for PhoneBook::filteredEntriesUsingPredicate.
    [[nodiscard]] Predicate predicate() const;
    // Readable form, in the predicate format: "(lastName beginswith[dc] \"ann\") OR ...".
    [[nodiscard]] QString predicateFormat() const;

    bool operator==(const PhoneEntryFilter&) const = default;

private:
    bool m_everyEntry = false;
    QList<Clause> m_clauses;
};
