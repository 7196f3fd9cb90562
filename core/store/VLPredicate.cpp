/*
 * Builds predicate trees from shared, immutable nodes and evaluates them against one record in
 * memory. Each factory makes one node (constant, comparison, and, or, not) and wraps it. evaluate
 * walks the tree recursively. At a comparison it reads the record's stored value for the named
 * attribute. It then compares that value with the predicate's value, either after converting the
 * predicate's value to the stored form or, for text tests and string options, after folding both
 * sides.
 */
#include "core/store/VLPredicate.h"

#include "core/store/VLManagedObject.h"
#include "core/store/VLPredicateNode.h"
#include "core/store/VLStoredValue.h"
#include "platform/StringFolding.h"

namespace {

// Whether a comparison whose result is `order` (negative, zero, positive) meets `op`.
bool orderSatisfies(VLPredicate::Operator op, int order)
{
    // Contains and BeginsWith are not orderings and fall to the default, false.
    switch (op) {
    case VLPredicate::Operator::Equal:
        return order == 0;
    case VLPredicate::Operator::NotEqual:
        return order != 0;
    case VLPredicate::Operator::Less:
        return order < 0;
    case VLPredicate::Operator::LessOrEqual:
        return order <= 0;
    case VLPredicate::Operator::Greater:
        return order > 0;
    case VLPredicate::Operator::GreaterOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

QString folded(const QString& text, VLPredicate::Options options)
{
    return StringFolding::folded(text, options.testFlag(VLPredicate::CaseInsensitive),
                                 options.testFlag(VLPredicate::DiacriticInsensitive));
}

} // namespace

VLPredicate::VLPredicate() : m_node(std::make_shared<const Node>()) {}

VLPredicate VLPredicate::value(bool satisfied)
{
    auto node = std::make_shared<Node>();
    node->constant = satisfied;
    return VLPredicate(std::move(node));
}

VLPredicate VLPredicate::compare(const QString& key, Operator op, const QVariant& value,
                                 Options options)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Comparison;
    node->key = key;
    node->op = op;
    node->value = value;
    node->options = options;
    return VLPredicate(std::move(node));
}

VLPredicate VLPredicate::equal(const QString& key, const QVariant& value)
{
    return compare(key, Operator::Equal, value);
}

VLPredicate VLPredicate::notEqual(const QString& key, const QVariant& value)
{
    return compare(key, Operator::NotEqual, value);
}

VLPredicate VLPredicate::contains(const QString& key, const QString& text, Options options)
{
    return compare(key, Operator::Contains, text, options);
}

VLPredicate VLPredicate::beginsWith(const QString& key, const QString& text, Options options)
{
    return compare(key, Operator::BeginsWith, text, options);
}

VLPredicate VLPredicate::andPredicate(const QList<VLPredicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    node->children = subpredicates;
    return VLPredicate(std::move(node));
}

VLPredicate VLPredicate::orPredicate(const QList<VLPredicate>& subpredicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    node->children = subpredicates;
    return VLPredicate(std::move(node));
}

VLPredicate VLPredicate::notPredicate(const VLPredicate& predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children = {predicate};
    return VLPredicate(std::move(node));
}

bool VLPredicate::isAlwaysTrue() const
{
    return m_node->kind == Node::Kind::Constant && m_node->constant;
}

bool VLPredicate::evaluate(const VLManagedObject* object) const
{
    const Node& n = *m_node;
    switch (n.kind) {
    case Node::Kind::Constant:
        return n.constant;
    // An And with no children is true and an Or with none is false, as all_of and any_of give on
    // an empty range. Both stop at the first child that decides the result.
    case Node::Kind::And:
        return std::all_of(n.children.cbegin(), n.children.cend(),
                           [object](const VLPredicate& p) { return p.evaluate(object); });
    case Node::Kind::Or:
        return std::any_of(n.children.cbegin(), n.children.cend(),
                           [object](const VLPredicate& p) { return p.evaluate(object); });
    case Node::Kind::Not:
        // notPredicate always makes exactly one child.
        return !n.children.constFirst().evaluate(object);
    case Node::Kind::Comparison:
        break;
    }

    const int index = object->entity().attributeIndex(n.key);
    // A key that names no attribute of the record's entity, such as a relationship, fails every
    // comparison, NotEqual included.
    if (index < 0)
        return false;
    const VLAttributeType type = object->entity().attributes.at(index).type;
    const QVariant stored = object->m_values.at(index);

    if (n.op == Operator::Contains || n.op == Operator::BeginsWith) {
        // A null value neither contains nor begins with anything. The stored value is turned back
        // into its public form before being read as text, so non-string attributes are matched on
        // their text.
        if (!stored.isValid())
            return false;
        const QString haystack =
            folded(VLStoredValue::toPublic(type, stored).toString(), n.options);
        const QString needle = folded(n.value.toString(), n.options);
        return n.op == Operator::Contains ? haystack.contains(needle) : haystack.startsWith(needle);
    }

    // With options set, strings compare after folding: with CaseInsensitive, "Fax" and "fax"
    // compare equal. Without options, or when either side is null, the typed comparison below is
    // used instead.
    if (type == VLAttributeType::String && n.options != NoOption && stored.isValid() &&
        n.value.isValid()) {
        const int order = QString::compare(folded(stored.toString(), n.options),
                                           folded(n.value.toString(), n.options));
        return orderSatisfies(n.op, order);
    }

    const auto wanted = VLStoredValue::fromPublic(type, n.value);
    // When the wanted value cannot be converted to the attribute's type, only NotEqual holds.
    if (!wanted)
        return n.op == Operator::NotEqual; // a value of another type equals nothing
    // Two nulls are equal, and a null never equals a value.
    const bool equal = stored.isValid() == wanted->isValid() &&
                       (!stored.isValid() || VLStoredValue::compare(stored, *wanted) == 0);
    if (n.op == Operator::Equal)
        return equal;
    if (n.op == Operator::NotEqual)
        return !equal;
    // Any ordering that involves a null is false, so Less on a null attribute fails.
    if (!stored.isValid() || !wanted->isValid())
        return false;
    return orderSatisfies(n.op, VLStoredValue::compare(stored, *wanted));
}
