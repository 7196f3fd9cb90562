// The recipient field's entry points, forwarded to its role.
#include "app/delegate/AppDelegate.h"

#include "app/addressbook/Predicate.h"
#include "app/roles/RecipientField.h"

#include <QMenu>

// Must run before any other method in this file, because each of them dereferences
// m_recipientField without a check.
void AppDelegate::connectRecipientFieldActions()
{
    // The role works on the call number token field; every method below hands the field's
    // questions, menus and menu actions on to it unchanged and returns its answer as is.
    m_recipientField = new RecipientField(O_callNumberTextField, this);
}

QString AppDelegate::problemForRepresentedObject(const QVariant& token) const
{
    return m_recipientField->problemForRepresentedObject(token);
}

// Gives the recipients among the tokens that cannot be dialled; sendFax names them in a sheet
// before anything is sent and still lets the user send.
QStringList AppDelegate::invalidRecipients(const QVariantList& tokens) const
{
    return m_recipientField->invalidRecipients(tokens);
}

void AppDelegate::setupPhoneTokens()
{
    m_recipientField->setupPhoneTokens();
}

Predicate AppDelegate::searchPredicateForSearchString(const QString& string) const
{
    return m_recipientField->searchPredicateForSearchString(string);
}

Predicate AppDelegate::subPredicateForPhoneString(const QString& string,
                                                  const QString& operand) const
{
    return m_recipientField->subPredicateForPhoneString(string, operand);
}

QStringList AppDelegate::possibleUnifiedLocalizedVariantsOfPhoneString(const QString& string) const
{
    return m_recipientField->possibleUnifiedLocalizedVariantsOfPhoneString(string);
}

QVariant AppDelegate::representedObjectForEditingString(const QString& editingString) const
{
    return m_recipientField->representedObjectForEditingString(editingString);
}

QString AppDelegate::displayStringForRepresentedObject(const QVariant& token) const
{
    return m_recipientField->displayStringForRepresentedObject(token);
}

bool AppDelegate::hasMenuForRepresentedObject(const QVariant& token) const
{
    return m_recipientField->hasMenuForRepresentedObject(token);
}

// Used together with hasMenuForRepresentedObject: the field asks whether a token has a menu before
// asking for it.
QMenu* AppDelegate::menuForRepresentedObject(const QVariant& token)
{
    return m_recipientField->menuForRepresentedObject(token);
}

void AppDelegate::tokenAdded(const QVariant& token)
{
    m_recipientField->tokenAdded(token);
}

// Both this and insertPasteboard are triggered by items of a token's menu, and the action itself
// is what tells the role which item was chosen.
void AppDelegate::changeNumber(QAction* menuItem)
{
    m_recipientField->changeNumber(menuItem);
}

void AppDelegate::insertPasteboard(QAction* menuItem)
{
    m_recipientField->insertPasteboard(menuItem);
}

// A change to the phone book reaches the role here, so the tokens it shows keep up with the
// entries.
void AppDelegate::phoneBookDidChange(const QString& name, QObject* object)
{
    m_recipientField->phoneBookDidChange(name, object);
}
