#pragma once

#include "app/addressbook/Predicate.h"

#include <QString>
#include <QVariant>

class QMenu;
class TokenSearchField;

// What the recipient field asks of its delegate. A message the delegate does not implement
// does nothing: the defaults find nothing, keep typed text as it is and offer no menu.
class TokenSearchFieldDelegate
{
public:
    virtual ~TokenSearchFieldDelegate() = default;

    // The results controller's filter for the field's whole string value.
    virtual Predicate searchPredicateForSearchString(const QString& string)
    {
        Q_UNUSED(string)
        return Predicate::predicateWithValue(false);
    }
    virtual void tokenAdded(const QVariant& token) { Q_UNUSED(token) }
    virtual QVariant representedObjectForEditingString(TokenSearchField* field,
                                                       const QString& editingString)
    {
        Q_UNUSED(field)
        return editingString;
    }
    // Empty: the field shows the token's own text.
    virtual QString displayStringForRepresentedObject(TokenSearchField* field,
                                                      const QVariant& token)
    {
        Q_UNUSED(field)
        Q_UNUSED(token)
        return {};
    }
    // Why the token cannot be sent to, for its tooltip (the field marks it); empty: it can.
    virtual QString problemForRepresentedObject(TokenSearchField* field, const QVariant& token)
    {
        Q_UNUSED(field)
        Q_UNUSED(token)
        return {};
    }
    virtual bool hasMenuForRepresentedObject(TokenSearchField* field, const QVariant& token)
    {
        Q_UNUSED(field)
        Q_UNUSED(token)
        return false;
    }
    // A new menu (the caller owns it), or none.
    virtual QMenu* menuForRepresentedObject(TokenSearchField* field, const QVariant& token)
    {
        Q_UNUSED(field)
        Q_UNUSED(token)
        return nullptr;
    }
};
