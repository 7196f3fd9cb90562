/*
 * One node of a predicate tree: a constant, one key comparison, or child predicates joined by And,
 * Or or Not.
 */
#pragma once

#include "core/store/VLPredicate.h"

struct VLPredicate::Node
{
    enum class Kind
    {
        Constant,
        Comparison,
        And,
        Or,
        Not
    };
    Kind kind = Kind::Constant;
    bool constant = true;
    QString key;
    Operator op = Operator::Equal;
    QVariant value;
    Options options = NoOption;
    QList<VLPredicate> children;
};
