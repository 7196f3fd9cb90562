/*
 * Builds filters of phone entries as an OR of folded text comparisons or a constant, and turns
 * them into a Predicate or its format text. A comparison's text is folded once when built, and an
 * empty folded text adds no clause, so a filter that is neither every entry nor has clauses
 * matches nothing. An OR of subfilters concatenates their clauses unless one passes every entry.
 * implies judges whether one filter's matches lie within another's from the comparisons alone.
 */
#include "app/models/PhoneEntryFilter.h"

#include <QStringList>

namespace {

// allKeys() lists the images among the texts, so it is not indexed by the text keys.
QString keyName(PhoneBookEntry::Key key)
{
    using Key = PhoneBookEntry::Key;
    // An empty name for a key outside these cases.
    switch (key) {
    case Key::uniqueID: return QStringLiteral("uniqueID");
    case Key::sortPersonID: return QStringLiteral("sortPersonID");
    case Key::firstNameSortPersonID: return QStringLiteral("firstNameSortPersonID");
    case Key::lastName: return QStringLiteral("lastName");
    case Key::firstName: return QStringLiteral("firstName");
    case Key::middleName: return QStringLiteral("middleName");
    case Key::companyName: return QStringLiteral("companyName");
    case Key::phoneNumber: return QStringLiteral("phoneNumber");
    case Key::unifiedPhoneNumber: return QStringLiteral("unifiedPhoneNumber");
    case Key::phoneLabel: return QStringLiteral("phoneLabel");
    case Key::ABRecordID: return QStringLiteral("ABRecordID");
    case Key::searchableInformation: return QStringLiteral("searchableInformation");
    case Key::phoneString: return QStringLiteral("phoneString");
    }
    return {};
}

// The clause implies the other when each value matching it matches the other: a containing text
// implies its substrings, a prefix only a shorter prefix of a prefix comparison.
bool clauseImplies(const PhoneEntryFilter::Clause& clause, const PhoneEntryFilter::Clause& other)
{
    using Comparison = PhoneEntryFilter::Comparison;
    if (clause.key != other.key)
        return false;
    if (other.comparison == Comparison::Contains)
        return clause.foldedText.contains(other.foldedText);
    return clause.comparison == Comparison::BeginsWith
        && clause.foldedText.startsWith(other.foldedText);
}

} // namespace

PhoneEntryFilter PhoneEntryFilter::filterWithValue(bool value)
{
    PhoneEntryFilter filter;
    // False leaves no clauses, so the filter matches nothing.
    filter.m_everyEntry = value;
    return filter;
}

PhoneEntryFilter PhoneEntryFilter::comparison(PhoneBookEntry::Key key, Comparison comparison,
                                              const QString& text)
{
    PhoneEntryFilter filter;
    const QString folded = Predicate::foldedForComparison(text);
    // An empty folded text gives a filter that matches nothing.
    if (!folded.isEmpty())
        filter.m_clauses.append({key, comparison, folded});
    return filter;
}

PhoneEntryFilter PhoneEntryFilter::orFilterWithSubfilters(const QList<PhoneEntryFilter>& subfilters)
{
    PhoneEntryFilter filter;
    for (const PhoneEntryFilter& sub : subfilters) {
        // One subfilter passing every entry makes the OR pass every entry, its clauses dropped;
        // subfilters that match nothing add no clauses.
        if (sub.m_everyEntry)
            return filterWithValue(true);
        filter.m_clauses.append(sub.m_clauses);
    }
    return filter;
}

std::optional<PhoneEntryFilter::Comparison>
PhoneEntryFilter::comparisonForOperator(const QString& operatorText)
{
    // Only these two operators map to comparisons; any other yields nullopt.
    if (operatorText == QLatin1String("beginswith[dc]"))
        return Comparison::BeginsWith;
    if (operatorText == QLatin1String("contains[dc]"))
        return Comparison::Contains;
    return std::nullopt;
}

bool PhoneEntryFilter::evaluateWithObject(const PhoneBookEntry& entry) const
{
    // Reused for each key; the returned view points into it, so it holds only until the next key
    // is folded.
    QString folded;
    return evaluate([&](PhoneBookEntry::Key key) {
        folded = Predicate::foldedForComparison(entry.value(key));
        return QStringView(folded);
    });
}

bool PhoneEntryFilter::implies(const PhoneEntryFilter& other) const
{
    // Each own clause needs a clause of the other that implies it; a filter matching nothing
    // implies any.
    if (other.m_everyEntry || matchesNoEntry())
        return true;
    if (m_everyEntry)
        return false;
    for (const Clause& clause : m_clauses) {
        bool implied = false;
        for (const Clause& candidate : other.m_clauses)
            if (clauseImplies(clause, candidate)) {
                implied = true;
                break;
            }
        if (!implied)
            return false;
    }
    return true;
}

Predicate PhoneEntryFilter::predicate() const
{
    // Constant form: TRUE for every entry, FALSE for no clauses.
    if (m_everyEntry || m_clauses.isEmpty())
        return Predicate::predicateWithValue(m_everyEntry);
    QList<Predicate> subpredicates;
    subpredicates.reserve(m_clauses.size());
    for (const Clause& clause : m_clauses)
        subpredicates.append(clause.comparison == Comparison::BeginsWith
                                 ? Predicate::beginsWith(keyName(clause.key), clause.foldedText)
                                 : Predicate::contains(keyName(clause.key), clause.foldedText));
    return Predicate::orPredicateWithSubpredicates(subpredicates);
}

QString PhoneEntryFilter::predicateFormat() const
{
    if (m_everyEntry || m_clauses.isEmpty())
        return m_everyEntry ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    QStringList parts;
    for (const Clause& clause : m_clauses)
        parts.append(QStringLiteral("(%1 %2 \"%3\")")
                         .arg(keyName(clause.key),
                              clause.comparison == Comparison::BeginsWith
                                  ? QStringLiteral("beginswith[dc]")
                                  : QStringLiteral("contains[dc]"),
                              clause.foldedText));
    // The clause texts joined by " OR ", as the clauses are ORed.
    return parts.join(QStringLiteral(" OR "));
}
