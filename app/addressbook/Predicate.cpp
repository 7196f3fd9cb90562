/*
 * Builds and evaluates conditions as trees of shared, immutable nodes: each factory fills one Node
 * and wraps it, and the Or and And factories keep copies of their subpredicates that share those
 * nodes. The search texts of beginsWith and contains are folded once, when the predicate is built;
 * evaluate folds each value it looks up and compares, recursing through Or and And and stopping
 * early. The accessors expose a node's fields so that another evaluator can walk the same tree.
 */
#include "app/addressbook/Predicate.h"

#include "platform/StringFolding.h"

// Holds the fields of every kind; a node uses only those its kind needs and leaves the rest at
// their defaults, which operator== relies on when it compares field by field.
struct Predicate::Node
{
    using Kind = Predicate::Kind;
    Kind kind = Kind::Constant;
    bool constant = false;
    QString key;
    QVariant value;
    QString foldedText;
    QList<Predicate> subpredicates;
};

QString Predicate::foldedForComparison(const QString& text)
{
    return StringFolding::folded(text);
}

Predicate Predicate::predicateWithValue(bool value)
{
    auto node = std::make_shared<Node>();
    node->constant = value;
    return Predicate(std::move(node));
}

Predicate Predicate::equal(const QString& key, const QVariant& value)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Equal;
    node->key = key;
    node->value = value;
    return Predicate(std::move(node));
}

Predicate Predicate::beginsWith(const QString& key, const QString& text)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::BeginsWith;
    node->key = key;
    // Folded here so that evaluate folds only the looked-up value each time, never the search
    // text.
    node->foldedText = foldedForComparison(text);
    return Predicate(std::move(node));
}

Predicate Predicate::contains(const QString& key, const QString& text)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Contains;
    node->key = key;
    node->foldedText = foldedForComparison(text);
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicateWithSubpredicates(const QList<Predicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::andPredicateWithSubpredicates(const QList<Predicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

bool Predicate::evaluate(const ValueForKey& valueForKey) const
{
    const Node& node = *m_node;
    switch (node.kind) {
    case Node::Kind::Constant:
        return node.constant;
    case Node::Kind::Equal: {
        const QVariant value = valueForKey(node.key);
        // With an invalid value on either side the result is true only when both are invalid, so
        // equal(key, QVariant()) matches an object that lacks the key and nothing else.
        if (!value.isValid() || !node.value.isValid())
            return value.isValid() == node.value.isValid();
        return value == node.value;
    }
    case Node::Kind::BeginsWith:
    case Node::Kind::Contains: {
        const QVariant value = valueForKey(node.key);
        // A missing value or an empty search text matches nothing, as the empty-text rule
        // requires.
        if (!value.isValid() || node.foldedText.isEmpty())
            return false;
        const QString folded = foldedForComparison(value.toString());
        if (node.kind == Node::Kind::Contains)
            return folded.contains(node.foldedText);
        // A word of the value: after its start, a blank or a hyphen.
        for (qsizetype at = folded.indexOf(node.foldedText); at >= 0;
             at = folded.indexOf(node.foldedText, at + 1)) {
            // Each occurrence is tried in turn, since a later one may start a word: in "omar" the
            // only match for "mar" is at 1, after "o", and fails, while in "anne-marie" the match
            // at 5 follows "-" and succeeds.
            if (at == 0 || folded.at(at - 1) == QLatin1Char(' ') ||
                folded.at(at - 1) == QLatin1Char('-'))
                return true;
        }
        return false;
    }
    case Node::Kind::Or:
        // Stops at the first true subpredicate; an empty list gives false.
        for (const Predicate& sub : node.subpredicates)
            if (sub.evaluate(valueForKey))
                return true;
        return false;
    case Node::Kind::And:
        // Stops at the first false subpredicate; an empty list gives true.
        for (const Predicate& sub : node.subpredicates)
            if (!sub.evaluate(valueForKey))
                return false;
        return true;
    }
    // Reached only for a kind value outside the enum.
    return false;
}

Predicate::Kind Predicate::kind() const
{
    return m_node->kind;
}

bool Predicate::constantValue() const
{
    return m_node->constant;
}

const QString& Predicate::key() const
{
    return m_node->key;
}

const QString& Predicate::foldedText() const
{
    return m_node->foldedText;
}

const QList<Predicate>& Predicate::subpredicates() const
{
    return m_node->subpredicates;
}

// True for the same node object, or for equal fields with subpredicates compared recursively; two
// search texts that fold alike compare equal, because only the folded form is stored.
bool Predicate::operator==(const Predicate& other) const
{
    const Node& a = *m_node;
    const Node& b = *other.m_node;
    return &a == &b ||
           (a.kind == b.kind && a.constant == b.constant && a.key == b.key && a.value == b.value &&
            a.foldedText == b.foldedText && a.subpredicates == b.subpredicates);
}
