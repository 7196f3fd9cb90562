#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// A condition on the key-named values of an object, built in code. Comparisons:
//   equal      "key = value"            equal values (texts case-sensitively)
//   beginsWith "key beginswith[dc] t"   prefix of a word of the value (its start, or after a
//                                       blank or hyphen), case- and diacritic-insensitive
//   contains   "key contains[dc] t"     substring, likewise
// An object without a value for the key satisfies no comparison but equality with an invalid
// QVariant. An empty text is neither a prefix nor a substring of anything.
class Predicate
{
public:
    using ValueForKey = std::function<QVariant(const QString& key)>;

    static Predicate predicateWithValue(bool value);
    static Predicate equal(const QString& key, const QVariant& value);
    static Predicate beginsWith(const QString& key, const QString& text);
    static Predicate contains(const QString& key, const QString& text);
    static Predicate orPredicateWithSubpredicates(const QList<Predicate>& subpredicates);
    static Predicate andPredicateWithSubpredicates(const QList<Predicate>& subpredicates);

    [[nodiscard]] bool evaluate(const ValueForKey& valueForKey) const;
    // Any object with `QVariant valueForKey(const QString&) const`.
    template<typename T> [[nodiscard]] bool evaluateWithObject(const T& object) const
    {
        return evaluate([&object](const QString& key) { return object.valueForKey(key); });
    }
    [[nodiscard]] bool evaluateWithObject(const QVariantMap& dictionary) const
    {
        return evaluate([&dictionary](const QString& key) { return dictionary.value(key); });
    }

    // Lower case, without diacritical marks: the form in which [dc] comparisons are made.
    [[nodiscard]] static QString foldedForComparison(const QString& text);

    // The parts, for a caller that evaluates the predicate its own way (the results controller
    // compares values it has folded once).
    enum class Kind
    {
        Constant,
        Equal,
        BeginsWith,
        Contains,
        Or,
        And
    };
    [[nodiscard]] Kind kind() const;
    [[nodiscard]] bool constantValue() const;                    // Constant
    [[nodiscard]] const QString& key() const;                    // Equal, BeginsWith, Contains
    [[nodiscard]] const QString& foldedText() const;             // BeginsWith, Contains
    [[nodiscard]] const QList<Predicate>& subpredicates() const; // Or, And

    // The same condition, built the same way.
    bool operator==(const Predicate& other) const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};
