#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class VLManagedObject;

// A condition on a record's attributes, for fetches and filters. Values are given in the form
// the accessors use (QString, integers, bool, QDateTime, QByteArray); an invalid QVariant stands
// for an absent value, so equal(key, {}) means "key is absent". Comparisons with an absent
// attribute are false, except equality with absence. Copyable value type.
class VLPredicate
{
public:
    enum class Operator
    {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        Contains,   // substring of a text
        BeginsWith, // prefix of a text
    };
    enum Option
    {
        NoOption = 0x0,
        CaseInsensitive = 0x1,      // [c]
        DiacriticInsensitive = 0x2, // [d]
    };
    Q_DECLARE_FLAGS(Options, Option)

    // The predicate every record satisfies.
    VLPredicate();

    static VLPredicate value(bool satisfied);
    static VLPredicate compare(const QString& key, Operator op, const QVariant& value,
                               Options options = NoOption);
    static VLPredicate equal(const QString& key, const QVariant& value);
    static VLPredicate notEqual(const QString& key, const QVariant& value);
    static VLPredicate isAbsent(const QString& key) { return equal(key, QVariant()); }
    static VLPredicate isPresent(const QString& key) { return notEqual(key, QVariant()); }
    static VLPredicate contains(const QString& key, const QString& text,
                                Options options = NoOption);
    static VLPredicate beginsWith(const QString& key, const QString& text,
                                  Options options = NoOption);
    static VLPredicate andPredicate(const QList<VLPredicate>& subpredicates);
    static VLPredicate orPredicate(const QList<VLPredicate>& subpredicates);
    static VLPredicate notPredicate(const VLPredicate& predicate);

    [[nodiscard]] bool evaluate(const VLManagedObject* object) const;
    // True for the predicate made by the default constructor or value(true).
    [[nodiscard]] bool isAlwaysTrue() const;

    struct Node;
    [[nodiscard]] const Node& node() const { return *m_node; }

private:
    explicit VLPredicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VLPredicate::Options)

inline VLPredicate operator&&(const VLPredicate& a, const VLPredicate& b)
{
    return VLPredicate::andPredicate({a, b});
}
inline VLPredicate operator||(const VLPredicate& a, const VLPredicate& b)
{
    return VLPredicate::orPredicate({a, b});
}
inline VLPredicate operator!(const VLPredicate& a)
{
    return VLPredicate::notPredicate(a);
}
