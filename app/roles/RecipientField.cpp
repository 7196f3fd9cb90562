/*
 * Connects a TokenSearchField to the shared PhoneBook: a private adapter forwards the field's
 * delegate questions to RecipientField, which builds the search predicates, names tokens, checks
 * whether they can be dialled and builds each token's menu. A token is either a plain string,
 * first looked up as a unique ID and otherwise shown as typed, or an entry map carrying uniqueID,
 * ABRecordID and unifiedPhoneNumber. Two NotificationCenter connections rewrite the first token
 * after a phone-book change and refresh the tokens after the settings are activated. The field's
 * results controller is bound only once setupPhoneTokens() is called.
 */
#include "app/roles/RecipientField.h"

#include "app/addressbook/PhoneBook.h"
#include "app/addressbook/Predicate.h"
#include "app/addressbook/UnifiedPhoneNumber.h"
#include "app/base/AppStrings.h"
#include "app/base/SearchingAdditions.h"
#include "app/models/PhoneEntriesController.h"
#include "app/models/RecipientToken.h"
#include "app/views/TokenSearchField.h"
#include "app/views/TokenSearchFieldDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/PhoneNumbers.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>

namespace {

using Key = PhoneBookEntry::Key;

// Keys of an entry token's map, also used as PhoneBook entry properties in predicates.
const QString kUnifiedPhoneNumber = QStringLiteral("unifiedPhoneNumber");
const QString kUniqueID = QStringLiteral("uniqueID");
const QString kABRecordID = QStringLiteral("ABRecordID");
// Longer clipboard texts are not offered as a number.
constexpr qsizetype kMaximumClipboardNumberLength = 24;

// Hands the field's questions to the recipient field's role.
class RecipientFieldDelegate : public QObject, public TokenSearchFieldDelegate
{
public:
    // The RecipientField is the QObject parent, so the adapter is deleted with it while the field
    // keeps only a plain delegate pointer.
    explicit RecipientFieldDelegate(RecipientField* appDelegate)
        : QObject(appDelegate), m_appDelegate(appDelegate)
    {}

    Predicate searchPredicateForSearchString(const QString& string) override
    {
        return m_appDelegate->searchPredicateForSearchString(string);
    }
    void tokenAdded(const QVariant& token) override { m_appDelegate->tokenAdded(token); }
    QVariant representedObjectForEditingString(TokenSearchField*,
                                               const QString& editingString) override
    {
        return m_appDelegate->representedObjectForEditingString(editingString);
    }
    QString displayStringForRepresentedObject(TokenSearchField*, const QVariant& token) override
    {
        return m_appDelegate->displayStringForRepresentedObject(token);
    }
    QString problemForRepresentedObject(TokenSearchField*, const QVariant& token) override
    {
        return m_appDelegate->problemForRepresentedObject(token);
    }
    bool hasMenuForRepresentedObject(TokenSearchField*, const QVariant& token) override
    {
        return m_appDelegate->hasMenuForRepresentedObject(token);
    }
    QMenu* menuForRepresentedObject(TokenSearchField*, const QVariant& token) override
    {
        return m_appDelegate->menuForRepresentedObject(token);
    }

private:
    RecipientField* m_appDelegate;
};

} // namespace

RecipientField::RecipientField(TokenSearchField* field, QObject* parent)
    : QObject(parent), m_field(field)
{
    auto* fieldDelegate = new RecipientFieldDelegate(this);
    m_fieldDelegate = fieldDelegate;
    m_field->setDelegate(fieldDelegate);
    m_controller = new PhoneEntriesController(this);
    m_controller->setObjectName(QStringLiteral("O_phoneEntriesController"));
    // Every posted notification reaches phoneBookDidChange(), which filters by name itself.
    connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            &RecipientField::phoneBookDidChange);
    // The sending line, whose country national numbers are read in, may have changed.
    connect(NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [this](const QString& name) {
                if (name == QLatin1String("ACTIVATESETTINGS"))
                    m_field->refreshTokens();
            });
}

QString RecipientField::problemForRepresentedObject(const QVariant& token) const
{
    // The send job's own rule: the number in international form, national numbers read in
    // the sending line's country.
    const QString region = PhoneNumbers::dialingRegion(
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("localUri")));
    // An empty result means the token can be sent to; any other text is shown as the token's
    // problem.
    if (RecipientToken::isDialable(token, region))
        return {};
    return AppStrings::localized("recipient_invalid").arg(RecipientToken::numberOfToken(token));
}

QStringList RecipientField::invalidRecipients(const QVariantList& tokens) const
{
    QStringList invalid;
    for (const QVariant& token : tokens) {
        if (problemForRepresentedObject(token).isEmpty())
            continue;
        const QString name = displayStringForRepresentedObject(token);
        const QString number = RecipientToken::numberOfToken(token);
        // A name "Anna Berg" with number "+4930123" gives "Anna Berg (+4930123)"; a typed token,
        // whose display text is its number, gives "+4930123" alone.
        invalid.append(name.isEmpty() || name == number
                           ? number
                           : QStringLiteral("%1 (%2)").arg(name, number));
    }
    return invalid;
}

void RecipientField::setupPhoneTokens()
{
    m_bound = true;
    m_field->setResultsController(m_controller);
    // Clears any typed text before the controller is configured and bound.
    m_field->setStringValue(QString());
    m_controller->setSortKey(Key::firstNameSortPersonID);
    m_controller->setSearchKeys({Key::lastName, Key::firstName, Key::middleName, Key::companyName,
                                 Key::phoneNumber, Key::unifiedPhoneNumber,
                                 Key::searchableInformation});
    m_controller->bindContent(PhoneBook::sharedInstance());
}

Predicate RecipientField::searchPredicateForSearchString(const QString& string) const
{
    // Only the text after the last comma is searched: "Anna, Be" searches " Be", leading space
    // included; with no comma lastIndexOf gives -1 and the whole string is used.
    const QString text = string.mid(string.lastIndexOf(QLatin1Char(',')) + 1);
    // A trailing comma leaves nothing to search, and the constant-false predicate matches no
    // entry.
    if (text.isEmpty())
        return Predicate::predicateWithValue(false);
    return Predicate::orPredicateWithSubpredicates({
        Predicate::beginsWith(QStringLiteral("lastName"), text),
        Predicate::beginsWith(QStringLiteral("firstName"), text),
        Predicate::beginsWith(QStringLiteral("middleName"), text),
        Predicate::beginsWith(QStringLiteral("companyName"), text),
        Predicate::contains(QStringLiteral("phoneNumber"), text),
        Predicate::contains(QStringLiteral("unifiedPhoneNumber"), text),
        Predicate::contains(QStringLiteral("searchableInformation"), text),
        subPredicateForPhoneString(text, QStringLiteral("contains[dc]")),
    });
}

Predicate RecipientField::subPredicateForPhoneString(const QString& string,
                                                     const QString& operand) const
{
    // Only these two operands are known; any other yields the predicate no entry satisfies.
    const bool prefix = operand == QLatin1String("beginswith[dc]");
    if (!prefix && operand != QLatin1String("contains[dc]"))
        return Predicate::predicateWithValue(false);
    QList<Predicate> variants;
    // At most one variant exists today, the string's unified number, so this OR has one member or
    // none.
    for (const QString& variant : possibleUnifiedLocalizedVariantsOfPhoneString(string))
        variants.append(prefix
                            ? Predicate::beginsWith(QStringLiteral("unifiedPhoneNumber"), variant)
                            : Predicate::contains(QStringLiteral("unifiedPhoneNumber"), variant));
    if (variants.isEmpty())
        return Predicate::predicateWithValue(false);
    return Predicate::orPredicateWithSubpredicates(variants);
}

QStringList
RecipientField::possibleUnifiedLocalizedVariantsOfPhoneString(const QString& string) const
{
    const QString unified = SearchingAdditions::unifiedPhoneNumber(string);
    return unified.isEmpty() ? QStringList() : QStringList{unified};
}

QVariant RecipientField::representedObjectForEditingString(const QString& editingString) const
{
    // A typed text becomes a plain string token, not an entry map.
    return editingString;
}

QString RecipientField::displayStringForRepresentedObject(const QVariant& token) const
{
    const bool entryToken = RecipientToken::isEntryToken(token);
    const QVariantMap map = token.toMap();
    // A plain token's own text is tried as a unique ID, so a typed string equal to an entry's ID
    // shows that entry's name.
    const QString id = entryToken ? map.value(kUniqueID).toString() : token.toString();
    if (const PhoneBookEntryPtr entry = PhoneBook::sharedInstance()->entryForUniqueID(id))
        return entry->displayStringName();
    // An entry token whose number left the address book shows the number it carries.
    return entryToken ? map.value(kUnifiedPhoneNumber).toString() : token.toString();
}

bool RecipientField::hasMenuForRepresentedObject(const QVariant& token) const
{
    return RecipientToken::isEntryToken(token);
}

QMenu* RecipientField::menuForRepresentedObject(const QVariant& token)
{
    // The menu has no parent; the caller must delete it.
    auto* menu = new QMenu(QStringLiteral("TokenMenu"));
    menu->setObjectName(QStringLiteral("TokenMenu"));
    PhoneBook* phoneBook = PhoneBook::sharedInstance();
    const PhoneBookEntryPtr entry =
        phoneBook->entryForUniqueID(token.toMap().value(kUniqueID).toString());
    // Numbers are listed only for an entry linked to an address-book person.
    if (entry && !entry->ABRecordID().isEmpty()) {
        const QString person = entry->ABRecordID();
        QList<QVariantMap> fieldEntryTokens;
        for (const QVariant& fieldToken : m_field->objectValue())
            if (RecipientToken::isEntryToken(fieldToken))
                fieldEntryTokens.append(fieldToken.toMap());
        for (const PhoneBookEntryPtr& number :
             phoneBook->filteredEntriesUsingPredicate(Predicate::equal(kABRecordID, person))) {
            QAction* item = menu->addAction(number->phoneString());
            item->setData(RecipientToken::tokenForEntry(*number));
            item->setCheckable(true);
            // Checked when the field already holds an entry token of this person whose uniqueID is
            // this number's.
            const bool held = std::any_of(
                fieldEntryTokens.cbegin(), fieldEntryTokens.cend(), [&](const QVariantMap& t) {
                    return t.value(kABRecordID).toString() == person &&
                           t.value(kUniqueID).toString() == number->uniqueID();
                });
            item->setChecked(held);
            // The item is captured so changeNumber() reads the chosen number's token from its
            // data.
            connect(item, &QAction::triggered, this, [this, item] { changeNumber(item); });
        }
    }
    const QString clipboardText = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    const QString number = SearchingAdditions::unifiedPhoneNumber(clipboardText);
    // Clipboard text that does not unify to a number, or whose unified form is longer than 24
    // characters, adds no clipboard item.
    if (!number.isEmpty() && number.size() <= kMaximumClipboardNumberLength) {
        menu->addSeparator();
        QAction* item = menu->addAction(
            QStringLiteral("%1 %2").arg(AppStrings::localized("clipboard"), number));
        item->setData(number);
        connect(item, &QAction::triggered, this, [this, item] { insertPasteboard(item); });
    }
    return menu;
}

void RecipientField::tokenAdded(const QVariant& token)
{
    Q_UNUSED(token)
}

void RecipientField::changeNumber(QAction* menuItem)
{
    // Called with the triggering action; a null action changes nothing.
    if (!menuItem)
        return;
    const QVariantMap chosen = menuItem->data().toMap();
    const QString person = chosen.value(kABRecordID).toString();
    QVariantList tokens;
    for (const QVariant& token : m_field->tokens()) {
        const bool samePerson = RecipientToken::isEntryToken(token) &&
                                token.toMap().value(kABRecordID).toString() == person;
        // Every entry token of the chosen person is replaced, so a person held twice ends up as
        // two copies of the chosen number; all other tokens keep their place.
        tokens.append(samePerson ? QVariant(chosen) : token);
    }
    m_field->setTokens(tokens);
}

void RecipientField::insertPasteboard(QAction* menuItem)
{
    // Replaces the field's text with the clipboard number stored in the item's data.
    if (menuItem)
        m_field->setStringValue(menuItem->data().toString());
}

void RecipientField::phoneBookDidChange(const QString& name, QObject* object)
{
    Q_UNUSED(object)
    if (name != kPhoneBookDidChangeNotification)
        return;
    // The finished tokens only: a text being typed stays as it is.
    QVariantList tokens = m_field->tokens();
    // Only the first token is matched against the rebuilt phone book; when its number belongs to
    // an entry it becomes that entry's token.
    if (!tokens.isEmpty()) {
        if (const PhoneBookEntryPtr entry =
                PhoneBook::sharedInstance()->entryForNumber(tokens.first()))
            tokens.first() = RecipientToken::tokenForEntry(*entry);
    }
    // The list is written back even when nothing was replaced.
    m_field->setTokens(tokens);
}
