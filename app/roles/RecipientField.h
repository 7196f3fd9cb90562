#pragma once

#include "app/addressbook/Predicate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class PhoneEntriesController;
class QAction;
class QMenu;
class TokenSearchField;
class TokenSearchFieldDelegate;

// The recipient field's delegate: the live search over the address-book mirror, the tokens'
// texts and menus, and the tokens kept up to date when the mirror changes.
class RecipientField : public QObject
{
    Q_OBJECT

public:
    // Becomes `field`'s delegate.
    explicit RecipientField(TokenSearchField* field, QObject* parent = nullptr);

    // The live search's results controller.
    [[nodiscard]] PhoneEntriesController* phoneEntriesController() const { return m_controller; }
    // Binds the field to the address-book mirror.
    void setupPhoneTokens();
    // Whether setupPhoneTokens() has bound the field (since the last forgetBinding()).
    [[nodiscard]] bool isBound() const { return m_bound; }
    void forgetBinding() { m_bound = false; }

    // The search of the text after the last ",": names and company beginning with it, number,
    // unified number, nickname or groups containing it, or a unified number containing its
    // unified form.
    [[nodiscard]] Predicate searchPredicateForSearchString(const QString& string) const;
    // "unifiedPhoneNumber <operand> v" for each variant v of the string, ORed; the filter that
    // no entry satisfies when there is none or the operand is unknown.
    [[nodiscard]] Predicate subPredicateForPhoneString(const QString& string,
                                                       const QString& operand) const;
    // The string's unified number when it is not empty.
    [[nodiscard]] QStringList
    possibleUnifiedLocalizedVariantsOfPhoneString(const QString& string) const;
    [[nodiscard]] QVariant representedObjectForEditingString(const QString& editingString) const;
    // An entry's name; a typed number as typed; a token whose entry is gone: its number.
    [[nodiscard]] QString displayStringForRepresentedObject(const QVariant& token) const;
    [[nodiscard]] bool hasMenuForRepresentedObject(const QVariant& token) const;
    // Why nothing can be sent to `token` (its number does not parse); empty when it can.
    [[nodiscard]] QString problemForRepresentedObject(const QVariant& token) const;
    // The display texts of the tokens among `tokens` that nothing can be sent to.
    [[nodiscard]] QStringList invalidRecipients(const QVariantList& tokens) const;
    // The person's numbers (the field's one checked) and the clipboard's number; a new menu
    // that the caller owns.
    [[nodiscard]] QMenu* menuForRepresentedObject(const QVariant& token);
    void tokenAdded(const QVariant& token);
    // After the mirror was rebuilt: a typed first token that is now an entry's number becomes
    // that entry's token; every token's text is looked up again.
    void phoneBookDidChange(const QString& name, QObject* object);
    // Every token of the item's person becomes the token of the item's number.
    void changeNumber(QAction* menuItem);
    // The field's whole content becomes the item's number.
    void insertPasteboard(QAction* menuItem);

private:
    TokenSearchField* m_field = nullptr;
    PhoneEntriesController* m_controller = nullptr;
    TokenSearchFieldDelegate* m_fieldDelegate = nullptr; // a child object
    bool m_bound = false;
};
