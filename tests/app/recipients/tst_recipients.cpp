// The recipient field in the main window: live search, keys, tokens, token menu, clipboard,
// address-book changes.
#include "RecipientFixtures.h"

#include "app/addressbook/PhoneBook.h"
#include "app/base/AppStrings.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/PhoneEntriesController.h"
#include "app/models/RecipientToken.h"
#include "app/roles/RecipientField.h"
#include "app/views/ResultChildWindow.h"
#include "app/views/TokenSearchField.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <memory>

using RecipientFixtures::names;

namespace {

// Number items are told apart from the clipboard item by being checkable. Separators are skipped,
// and menu order is kept so index 0 is the first number shown.
QList<QAction*> numberItems(QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isCheckable())
            items.append(action);
    return items;
}

// Returns the first action that is neither a separator nor checkable, taken here as the clipboard
// item. Returns null when the menu has none, which clipboardItem expects for clipboard text that
// gives no number.
QAction* clipboardAction(QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->isCheckable())
            return action;
    return nullptr;
}

// The tests expect a separator exactly when the clipboard item is present, so this stands in for
// that check.
bool hasSeparator(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    return std::any_of(actions.cbegin(), actions.cend(),
                       [](const QAction* a) { return a->isSeparator(); });
}

// The mirror's entries that satisfy the filter, in the controller's order.
QList<PhoneBookEntryPtr> expectedHits(const Predicate& predicate)
{
    // Filters the mirror directly, bypassing the controller, so the result is an independent
    // reference for the controller's list.
    QList<PhoneBookEntryPtr> hits =
        PhoneBook::sharedInstance()->filteredEntriesUsingPredicate(predicate);
    // Sorts by firstNameSortPersonID. stable_sort keeps the filter's order among entries with
    // equal keys, so ties are compared in a fixed order.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        return a->value(PhoneBookEntry::Key::firstNameSortPersonID) <
               b->value(PhoneBookEntry::Key::firstNameSortPersonID);
    });
    return hits;
}

QVariantMap tokenOf(const QString& uniqueIDPrefix, const QString& label)
{
    // Matches on the AB record id and the phone label together. If nothing matches, it returns an
    // empty map, which compares unequal to any real token and makes the calling test fail.
    for (const PhoneBookEntryPtr& entry : PhoneBook::sharedInstance()->allEntries())
        if (entry->ABRecordID() == uniqueIDPrefix &&
            entry->value(PhoneBookEntry::Key::phoneLabel) == label)
            return RecipientToken::tokenForEntry(*entry);
    return {};
}

} // namespace

class TestRecipients : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void searchText_data();
    void searchText();
    void typingMatchesFreshSearch();
    void keysArrivingTogether();
    void automaticSelection_data();
    void automaticSelection();
    void arrowKeysMoveSelection();
    void typingAfterArrowKeys_data();
    void typingAfterArrowKeys();
    void escapeEmptiesField();
    void invalidTokensMarked_data();
    void invalidTokensMarked();
    void returnKey_data();
    void returnKey();
    void tabKey_data();
    void tabKey();
    void displayText();
    void tokenMenu();
    void clipboardItem_data();
    void clipboardItem();
    void insertPasteboard();
    void typingAndPastingTokenise();
    void keyboardTokenEditing();
    void phoneBookChange();
    void clipboardItemWithTokenSelected();
    void hugeTextIsBounded_data();
    void hugeTextIsBounded();

private:
    void typeInto(const QString& text);

    // Owned by the test object: created in initTestCase and deleted in cleanupTestCase.
    AppDelegate* m_app = nullptr;
    // Borrowed from m_app along with m_controller; both are valid only while m_app lives.
    TokenSearchField* m_field = nullptr;
    PhoneEntriesController* m_controller = nullptr;
    // Checks the controller's model rules throughout every test. It is reset before m_app is
    // deleted, so it never outlives the model it watches.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestRecipients::initTestCase()
{
    // The in-memory keychain is installed before the AppDelegate is constructed, so the app is
    // built against it.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    // The cards must be on disk before the AppDelegate loads the address book, because the entry
    // count below depends on them.
    QVERIFY(RecipientFixtures::writeSearchCards());
    m_app = new AppDelegate;
    m_app->window->show();
    m_app->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_app->window));
    m_app->setupPhoneTokens();
    m_field = m_app->O_callNumberTextField;
    m_controller = m_app->recipientField()->phoneEntriesController();
    QVERIFY(m_field && m_controller);
    // The tests type into m_field but read hits from m_controller, so both must be the same
    // controller.
    QCOMPARE(m_field->resultsController(), m_controller);
    // Waits for the asynchronous load to finish. The seven cards give eight entries because Anna
    // Berg has two numbers.
    QTRY_COMPARE(m_controller->contentCount(), 8);
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_controller, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestRecipients::init()
{
    // Each test starts with no tokens, no typed text and focus in the editor.
    m_field->setObjectValue({});
    m_field->setStringValue(QString());
    m_field->fieldEditor()->setFocus(Qt::OtherFocusReason);
    // Menu tests depend on the clipboard: an empty clipboard means no clipboard item and no
    // separator in the token menu.
    QGuiApplication::clipboard()->clear();
}

void TestRecipients::cleanupTestCase()
{
    m_tester.reset();
    delete m_app;
}

void TestRecipients::typeInto(const QString& text)
{
    // keyClicks sends real key events, so the field's live search runs as it would for a user.
    // setStringValue sets the whole text at once instead.
    QTest::keyClicks(m_field->fieldEditor(), text);
}

void TestRecipients::searchText_data()
{
    // Each row gives the whole field text and the sorted distinct names expected. Only the text
    // after the last comma is searched, so "Anna Berg," searches for nothing.
    QTest::addColumn<QString>("string");
    QTest::addColumn<QStringList>("expected");
    const QStringList ann = {"Anna Berg", "Annex GmbH", "Karl Annen", "Maria Weber"};
    QTest::newRow("first, last, company begin; nickname contains") << "ann" << ann;
    QTest::newRow("case ignored") << "ANN" << ann;
    QTest::newRow("diacritics ignored") << "ánn" << ann;
    QTest::newRow("the text after the last comma") << "Anna Berg,ann" << ann;
    QTest::newRow("ends in a comma: nothing") << "Anna Berg," << QStringList();
    QTest::newRow("blank not trimmed") << " ann" << QStringList();
    // "nnover" lies inside Paul Hannover's last name but at the start of no name, so it has no
    // hits.
    QTest::newRow("inside a name: nothing") << "nnover" << QStringList();
    QTest::newRow("a later word of the company") << "gmb" << QStringList{"Annex GmbH"};
    // The typed "030 1" matches Otto Stein's stored 030 1227 and Eva Lang's unified 03012345, even
    // though her stored form starts with +49.
    QTest::newRow("number as stored, unified form contained")
        << "030 1" << QStringList{"Eva Lang", "Otto Stein"};
    QTest::newRow("national form of an international number")
        << "030 12345" << QStringList{"Eva Lang"};
    QTest::newRow("international form as stored") << "+49 30 12345" << QStringList{"Eva Lang"};
    QTest::newRow("keypad letters after a digit") << "12a" << QStringList{"Otto Stein"};
}

void TestRecipients::searchText()
{
    QFETCH(QString, string);
    QFETCH(QStringList, expected);
    m_field->setStringValue(string);
    // names() deduplicates, so Anna Berg appears once although both of her numbers are hits.
    QCOMPARE(names(m_controller->arrangedObjects()), expected);
    // The controller's fast filter says what the predicate says.
    const Predicate predicate = m_app->searchPredicateForSearchString(string);
    // The controller's own list must equal a direct filter of the mirror with the same predicate,
    // in the same order, so a fast path in the controller cannot drift from the predicate.
    QCOMPARE(m_controller->arrangedObjects(), expectedHits(predicate));
    // The results window shows exactly when there are hits.
    QCOMPARE(m_field->childWindow()->isVisible(), !expected.isEmpty());
}

void TestRecipients::typingMatchesFreshSearch()
{
    // Narrowing from the last hits and reusing recent ones must give what a full search gives.
    const QString text = QStringLiteral("annex");
    // After every key the list must equal a fresh full search for the current text, both while
    // narrowing with letters and while widening with Backspace.
    for (const QChar c : text) {
        QTest::keyClick(m_field->fieldEditor(), c.toLatin1());
        QCOMPARE(m_controller->arrangedObjects(),
                 expectedHits(m_app->searchPredicateForSearchString(m_field->stringValue())));
    }
    for (int i = 0; i < text.size(); ++i) {
        QTest::keyClick(m_field->fieldEditor(), Qt::Key_Backspace);
        QCOMPARE(m_controller->arrangedObjects(),
                 expectedHits(m_app->searchPredicateForSearchString(m_field->stringValue())));
    }
    // "030 12" matches both numbers. Adding "3" gives "030 123", which drops Otto Stein (030 1227)
    // and keeps Eva Lang through her unified 03012345.
    typeInto(QStringLiteral("030 12"));
    QCOMPARE(names(m_controller->arrangedObjects()), (QStringList{"Eva Lang", "Otto Stein"}));
    typeInto(QStringLiteral("3"));
    QCOMPARE(names(m_controller->arrangedObjects()), QStringList{"Eva Lang"});
}

void TestRecipients::keysArrivingTogether()
{
    // Keys queued while a search runs are all handled, and the list shows the last text.
    for (const QChar c : QStringLiteral("karl")) {
        // Posting queues all eight events before any is handled, so the keys reach the editor in
        // one burst instead of one at a time with checks in between.
        QCoreApplication::postEvent(m_field->fieldEditor(),
                                    new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(
            m_field->fieldEditor(),
            new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
    }
    // QTRY keeps running the event loop until the queued keys have been handled.
    QTRY_COMPARE(m_field->typedText(), QStringLiteral("karl"));
    QCOMPARE(names(m_controller->arrangedObjects()), QStringList{"Karl Annen"});
    // The active filter must be the one for the final text, not for an earlier prefix such as
    // "kar".
    QCOMPARE(m_controller->filterPredicate(), m_app->searchPredicateForSearchString("karl"));
}

void TestRecipients::automaticSelection_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<bool>("selected");
    // Only the text after the last comma decides. A letter anywhere selects row 0; digits, blanks,
    // plus, slash and hyphen alone select nothing, as the last two rows show.
    QTest::newRow("a name") << "anna" << true;
    QTest::newRow("digits") << "0301" << false;
    QTest::newRow("plus, slash, hyphen") << "+49/30-1" << false;
    QTest::newRow("digits and blank") << "030 12" << false;
    QTest::newRow("a letter among digits") << "12a" << true;
    QTest::newRow("digits after an earlier token") << "Anna Berg,0301" << false;
    QTest::newRow("a name after an earlier number") << "030 1,anna" << true;
}

void TestRecipients::automaticSelection()
{
    QFETCH(QString, string);
    QFETCH(bool, selected);
    m_field->setStringValue(string);
    QCOMPARE(m_controller->selectionIndexes(), selected ? QList<int>{0} : QList<int>());
}

void TestRecipients::arrowKeysMoveSelection()
{
    // "0301" gives two hits, Eva Lang and Otto Stein. Digits leave nothing selected, so the first
    // Down selects row 0.
    typeInto(QStringLiteral("0301"));
    QCOMPARE(m_controller->count(), 2);
    QVERIFY(m_controller->selectionIndexes().isEmpty());
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Down);
    QCOMPARE(m_controller->selectionIndexes(), QList<int>{0});
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Down);
    // Two more Downs stop at the last row, 1, rather than wrapping to 0.
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Down);
    QCOMPARE(m_controller->selectionIndexes(), QList<int>{1});
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Up);
    QCOMPARE(m_controller->selectionIndexes(), QList<int>{0});
    // Moving the selection never replaces the typed text with the selected entry.
    QCOMPARE(m_field->typedText(), QStringLiteral("0301"));
}

void TestRecipients::typingAfterArrowKeys_data()
{
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("key");               // Return, or Enter on the keypad
    QTest::addColumn<QString>("selectedAfter"); // empty: no hit selected
    QTest::addColumn<QVariant>("expectedToken");
    // Each case is built once for Return and once for keypad Enter.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const QByteArray keyName = key == Qt::Key_Return ? "Return" : "keypad Enter";
        // Eva Lang (030 12345) drops out of "030 122"; Otto Stein (030 1227) stays.
        QTest::newRow("selected hit drops out, " + keyName)
            << 1 << key << QString() << QVariant(QStringLiteral("030 122"));
        QTest::newRow("selected hit stays, " + keyName)
            << 2 << key << QStringLiteral("Otto Stein") << QVariant(tokenOf("stein", "work"));
    }
}

// A selection that stays on its row after the hits changed would pick another person.
void TestRecipients::typingAfterArrowKeys()
{
    QFETCH(int, downs);
    QFETCH(int, key);
    QFETCH(QString, selectedAfter);
    QFETCH(QVariant, expectedToken);
    typeInto(QStringLiteral("030 12"));
    QCOMPARE(names(m_controller->arrangedObjects()), (QStringList{"Eva Lang", "Otto Stein"}));
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(m_field->fieldEditor(), Qt::Key_Down);
    // downs 1 selects Eva Lang in row 0; downs 2 selects Otto Stein in row 1.
    QCOMPARE(m_controller->selectionIndexes(), QList<int>{downs - 1});
    // The text becomes "030 122". With Eva gone, the selection must be empty rather than moved to
    // Otto, who now sits in row 0.
    typeInto(QStringLiteral("2"));
    QCOMPARE(names(m_controller->selectedObjects()),
             selectedAfter.isEmpty() ? QStringList() : QStringList{selectedAfter});
    // Keypad Enter is sent with KeypadModifier, as a real keypad key would be. The key takes the
    // selected hit's token, or keeps the typed text when nothing is selected.
    QTest::keyClick(m_field->fieldEditor(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(m_field->objectValue(), QVariantList{expectedToken});
    QVERIFY(!m_field->childWindow()->isVisible());
}

void TestRecipients::invalidTokensMarked_data()
{
    QTest::addColumn<QLocale>("locale");
    // When line is given, it is stored under localUri for this test only.
    QTest::addColumn<QString>("line"); // the sending line ("localUri"); empty: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("invalid");
    const QLocale german(QLocale::English, QLocale::Germany);
    QTest::newRow("letters") << german << QString() << "hello" << true;
    QTest::newRow("too short") << german << QString() << "12" << true;
    QTest::newRow("national number") << german << QString() << "089 4711" << false;
    QTest::newRow("international number") << german << QString() << "+44 20 7946 0000" << false;
    // With the C locale and no line, "089 4711" has no country and is invalid. The next row
    // expects the same number to be valid once a German line is set.
    QTest::newRow("no country in the locale, national number")
        << QLocale::c() << QString() << "089 4711" << true;
    QTest::newRow("no country in the locale, German line") << QLocale::c() << "4930555000100"
                                                           << "089 4711" << false;
}

// A recipient that the send job would refuse shows so as soon as it becomes a token.
void TestRecipients::invalidTokensMarked()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, line);
    QFETCH(QString, typed);
    QFETCH(bool, invalid);
    QLocale::setDefault(locale);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!line.isEmpty())
        defaults.setObject(line, QStringLiteral("localUri"));
    // The guard restores the suite's German locale from main and removes localUri even when a
    // check fails early, so later tests run unchanged.
    const auto restore = qScopeGuard([&defaults] {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Germany));
        defaults.removeObjectForKey(QStringLiteral("localUri"));
    });

    // A valid first token checks that the mark applies only to the new token.
    m_field->setObjectValue({QStringLiteral("+49 30 1234567")});
    typeInto(typed);
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Return);
    QCOMPARE(m_field->objectValue(), (QVariantList{QStringLiteral("+49 30 1234567"), typed}));
    QVERIFY(m_field->problemForToken(0).isEmpty());
    QCOMPARE(!m_field->problemForToken(1).isEmpty(), invalid);
    if (!invalid)
        return;

    // The tooltip of the token says why.
    const QRect chip = m_field->tokenRect(1);
    // A ToolTip help event at the chip's centre, with the matching global position, asks the field
    // for the tooltip a hover would show.
    QHelpEvent help(QEvent::ToolTip, chip.center(), m_field->mapToGlobal(chip.center()));
    QCoreApplication::sendEvent(m_field, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(typed));
    QCOMPARE(QToolTip::text(), m_field->problemForToken(1));
    // The same problem text must also reach assistive technology through the accessible
    // description.
    QVERIFY(m_field->accessibleDescription().contains(m_field->problemForToken(1)));
    QToolTip::hideText();
}

void TestRecipients::escapeEmptiesField()
{
    // Escape must clear a mix of plain and entry tokens, not only the typed text.
    m_field->setObjectValue(
        {QStringLiteral("030 1"), tokenOf("anna", "mobile"), QStringLiteral("030 2")});
    typeInto(QStringLiteral("ann"));
    QVERIFY(m_field->childWindow()->isVisible());
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Escape);
    QCOMPARE(m_field->objectValue(), QVariantList());
    // Escape also empties the controller and hides the results window.
    QCOMPARE(m_controller->count(), 0);
    QVERIFY(!m_field->childWindow()->isVisible());
}

void TestRecipients::returnKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("hitSelected");
    QTest::addColumn<QVariant>("expectedToken");
    QTest::addColumn<bool>("actionSent");
    QTest::addColumn<bool>("keypad"); // Enter on the keypad in place of Return
    for (const bool keypad : {false, true}) {
        const QByteArray key = keypad ? ", keypad Enter" : "";
        // actionSent is false only when a hit is selected: Return then just takes the hit and
        // triggers nothing.
        QTest::newRow("selected hit" + key)
            << "anna" << true << QVariant(tokenOf("anna", "mobile")) << false << keypad;
        // "030 12345" has one hit, Eva Lang, but digits leave it unselected. The action fires with
        // the typed text, and afterwards that text becomes Eva's work token.
        QTest::newRow("hits, none selected: the number's entry" + key)
            << "030 12345" << false << QVariant(tokenOf("lang", "work")) << true << keypad;
        QTest::newRow("no hit: the text stays" + key)
            << "089 4711" << false << QVariant("089 4711") << true << keypad;
    }
}

void TestRecipients::returnKey()
{
    QFETCH(QString, typed);
    QFETCH(bool, hitSelected);
    QFETCH(QVariant, expectedToken);
    QFETCH(bool, actionSent);
    QFETCH(bool, keypad);
    m_field->setObjectValue({QStringLiteral("040 1")});
    typeInto(typed);
    QCOMPARE(m_controller->selectionIndexes().isEmpty(), !hitSelected);

    QVariantList valueAtAction;
    bool sent = false;
    // The lambda records the value at the moment of the signal. It is disconnected right after the
    // key, so later tests' Return keys don't write to these dead locals.
    const auto connection = connect(m_field, &TokenSearchField::actionTriggered, this, [&] {
        sent = true;
        valueAtAction = m_field->objectValue();
    });
    if (keypad)
        QTest::keyClick(m_field->fieldEditor(), Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(m_field->fieldEditor(), Qt::Key_Return);
    disconnect(connection);

    QCOMPARE(sent, actionSent);
    if (actionSent) // the action runs while the typed text is still the last token
        QCOMPARE(valueAtAction, (QVariantList{QStringLiteral("040 1"), typed}));
    QCOMPARE(m_field->objectValue(), (QVariantList{QStringLiteral("040 1"), expectedToken}));
    QCOMPARE(m_controller->count(), 0);
    QVERIFY(!m_field->childWindow()->isVisible());
}

void TestRecipients::tabKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("expectedToken");
    QTest::newRow("selected hit") << "anna" << QVariant(tokenOf("anna", "mobile"));
    // "030 1" has hits, but digits leave none selected, so Tab keeps the typed text as the token.
    QTest::newRow("no selected hit") << "030 1" << QVariant("030 1");
}

void TestRecipients::tabKey()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, expectedToken);
    // Tab must move focus away, so the test first confirms that the editor has focus.
    QTRY_VERIFY(m_field->fieldEditor()->hasFocus());
    typeInto(typed);
    QVERIFY(m_field->childWindow()->isVisible());
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Tab);
    QVERIFY(!m_field->fieldEditor()->hasFocus());
    QCOMPARE(m_field->objectValue(), QVariantList{expectedToken});
    QCOMPARE(m_controller->count(), 0);
    QVERIFY(!m_field->childWindow()->isVisible());
}

void TestRecipients::displayText()
{
    const QVariantMap anna = tokenOf("anna", "work");
    QVariantMap gone = anna;
    // gone keeps Anna's fields but points at no existing entry. Its display falls back to the
    // unifiedPhoneNumber, 0309999.
    gone.insert(QStringLiteral("uniqueID"), QStringLiteral("no-such-number"));
    gone.insert(QStringLiteral("unifiedPhoneNumber"), QStringLiteral("0309999"));
    m_field->setObjectValue({anna, QStringLiteral("+49 (30) 555"), gone});
    QCOMPARE(m_field->displayStringForToken(0), QStringLiteral("Anna Berg"));
    QCOMPARE(m_field->displayStringForToken(1), QStringLiteral("+49 (30) 555"));
    QCOMPARE(m_field->displayStringForToken(2), QStringLiteral("0309999"));
    // Only entry tokens have a menu; plain text tokens don't.
    QVERIFY(m_app->hasMenuForRepresentedObject(anna));
    QVERIFY(!m_app->hasMenuForRepresentedObject(QStringLiteral("030 1")));
    // stringValue joins the display strings with commas and ends with a comma, because no text is
    // being typed.
    QCOMPARE(m_field->stringValue(), QStringLiteral("Anna Berg,+49 (30) 555,0309999,"));
}

void TestRecipients::tokenMenu()
{
    const QVariantMap mobile = tokenOf("anna", "mobile");
    const QVariantMap work = tokenOf("anna", "work");
    const QVariantMap eva = tokenOf("lang", "work");
    m_field->setObjectValue({mobile, QStringLiteral("030 555"), eva, mobile});

    std::unique_ptr<QMenu> menu(m_app->menuForRepresentedObject(mobile));
    QCOMPARE(menu->title(), QStringLiteral("TokenMenu"));
    const QList<QAction*> items = numberItems(menu.get());
    // Anna has exactly two numbers. The item for the token's current number, mobile, is the one
    // that is checked.
    QCOMPARE(items.size(), 2);
    const PhoneBookEntryPtr mobileEntry =
        PhoneBook::sharedInstance()->entryForUniqueID(mobile.value("uniqueID").toString());
    const PhoneBookEntryPtr workEntry =
        PhoneBook::sharedInstance()->entryForUniqueID(work.value("uniqueID").toString());
    QCOMPARE(items.at(0)->text(), mobileEntry->phoneString());
    QCOMPARE(items.at(1)->text(), workEntry->phoneString());
    QVERIFY(items.at(0)->isChecked());
    QVERIFY(!items.at(1)->isChecked());
    QVERIFY(!hasSeparator(menu.get())); // empty clipboard

    // Every token of the person switches; the others stay.
    items.at(1)->trigger();
    // Both mobile tokens switch to work; Eva's token and the plain text keep their places.
    QCOMPARE(m_field->objectValue(), (QVariantList{work, QStringLiteral("030 555"), eva, work}));

    // A token whose entry left the mirror: no numbers of the person.
    QVariantMap gone = mobile;
    gone.insert(QStringLiteral("uniqueID"), QStringLiteral("no-such-number"));
    // An unknown uniqueID yields a menu without a single action.
    menu.reset(m_app->menuForRepresentedObject(gone));
    QVERIFY(menu->actions().isEmpty());
}

void TestRecipients::clipboardItem_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("number"); // empty: no item
    // Blanks, parentheses and the hyphen are dropped, so "+49 (30) 123-45" gives 10 characters,
    // "+493012345".
    QTest::newRow("formatted number") << "+49 (30) 123-45"
                                      << "+493012345";
    // The length limit lies between these two rows: 24 characters still give an item, 25 give
    // none.
    QTest::newRow("24 characters") << "+12345678901234567890123"
                                   << "+12345678901234567890123";
    QTest::newRow("25 characters") << "+123456789012345678901234"
                                   << "";
    QTest::newRow("no kept character") << "call me"
                                       << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecipients::clipboardItem()
{
    QFETCH(QString, clipboard);
    QFETCH(QString, number);
    QGuiApplication::clipboard()->setText(clipboard);
    std::unique_ptr<QMenu> menu(m_app->menuForRepresentedObject(tokenOf("anna", "mobile")));
    QAction* item = clipboardAction(menu.get());
    QCOMPARE(hasSeparator(menu.get()), !number.isEmpty());
    if (number.isEmpty()) {
        QVERIFY(!item);
        return;
    }
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    QCOMPARE(item->text(), AppStrings::localized("clipboard") + QLatin1Char(' ') + number);
}

void TestRecipients::insertPasteboard()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("+49 (30) 123-45"));
    m_field->setObjectValue({tokenOf("anna", "mobile"), QStringLiteral("030 555")});
    std::unique_ptr<QMenu> menu(m_app->menuForRepresentedObject(tokenOf("anna", "mobile")));
    // Triggering the clipboard item replaces every token, entry or plain, with the single cleaned
    // number.
    clipboardAction(menu.get())->trigger();
    QCOMPARE(m_field->objectValue(), QVariantList{QStringLiteral("+493012345")});
}

void TestRecipients::typingAndPastingTokenise()
{
    // A comma ends a token and the blank after it is dropped, so "030 1, 030 2," gives two tokens
    // and no typed text.
    typeInto(QStringLiteral("030 1, 030 2,"));
    QCOMPARE(m_field->objectValue(),
             (QVariantList{QStringLiteral("030 1"), QStringLiteral("030 2")}));
    QCOMPARE(m_field->typedText(), QString());
    QCOMPARE(m_controller->count(), 0);

    // Styled text pastes as its plain text; each line is a recipient.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b>bold</b>"));
    mime->setText(QStringLiteral("040 1\n040 2"));
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keySequence(m_field->fieldEditor(), QKeySequence::Paste);
    QCOMPARE(m_field->objectValue(),
             (QVariantList{QStringLiteral("030 1"), QStringLiteral("030 2"),
                           QStringLiteral("040 1"), QStringLiteral("040 2")}));
    // The last pasted line is left as typed text, like a line typed without a closing comma.
    QCOMPARE(m_field->typedText(), QStringLiteral("040 2"));
}

void TestRecipients::keyboardTokenEditing()
{
    QLineEdit* editor = m_field->fieldEditor();
    m_field->setObjectValue(
        {QStringLiteral("a1"), tokenOf("anna", "mobile"), QStringLiteral("c3")});
    // Backspace at the start selects the last token, a second one removes it.
    QTest::keyClick(editor, Qt::Key_Backspace);
    // Backspace with empty typed text selects index 2, the last token, without removing it.
    QCOMPARE(m_field->selectedTokenIndexes(), QList<int>{2});
    QCOMPARE(m_field->objectValue().size(), 3);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(m_field->objectValue(),
             (QVariantList{QStringLiteral("a1"), tokenOf("anna", "mobile")}));

    // Left moves the token selection one step back. Shift+Right then extends it to indices 0 and
    // 1.
    QTest::keyClick(editor, Qt::Key_Left);
    QCOMPARE(m_field->selectedTokenIndexes(), QList<int>{1});
    QTest::keyClick(editor, Qt::Key_Left);
    QCOMPARE(m_field->selectedTokenIndexes(), QList<int>{0});
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(m_field->selectedTokenIndexes(), (QList<int>{0, 1}));
    QTest::keySequence(editor, QKeySequence::Copy);
    // Copy joins the selected tokens' display strings with a comma and a blank; the entry token
    // shows as Anna Berg.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a1, Anna Berg"));
    // Only two tokens were left, so deleting both selected ones empties the field.
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(m_field->objectValue(), QVariantList());

    // Right past the last token goes back to the text; typing does not touch the tokens.
    m_field->setObjectValue({QStringLiteral("a1")});
    QTest::keyClick(editor, Qt::Key_Left);
    // Left selects the only token; Right past it clears the token selection and returns to the
    // text.
    QTest::keyClick(editor, Qt::Key_Right);
    QVERIFY(m_field->selectedTokenIndexes().isEmpty());
    typeInto(QStringLiteral("x"));
    // The typed "x" shows in objectValue after a1 as the text being typed, and a1 stays unchanged.
    QCOMPARE(m_field->objectValue(), (QVariantList{QStringLiteral("a1"), QStringLiteral("x")}));
}

void TestRecipients::phoneBookChange()
{
    // A typed number that a new card now holds becomes that person's token; the field's other
    // tokens and the text being typed stay.
    const QVariantMap anna = tokenOf("anna", "mobile");
    m_field->setObjectValue({QStringLiteral("040 98765"), anna});
    // setText puts "08" into the editor directly, as the text being typed.
    m_field->fieldEditor()->setText(QStringLiteral("08"));
    // Under the German locale, +49 40 98765 is the international form of the typed 040 98765.
    QVERIFY(RecipientFixtures::writeCard(
        QStringLiteral("neu.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:neu\r\nN:Neu;Nina;;;\r\nTEL;TYPE=CELL:+49 40 98765\r\n"
        "END:VCARD\r\n"));
    // The address-book reload is asynchronous, so the test waits up to 20 s for token 0 to become
    // an entry token.
    QTRY_VERIFY_WITH_TIMEOUT(RecipientToken::isEntryToken(m_field->objectValue().value(0)), 20000);
    QCOMPARE(m_field->objectValue(),
             (QVariantList{tokenOf("neu", "mobile"), anna, QStringLiteral("08")}));
    QCOMPARE(m_field->displayStringForToken(0), QStringLiteral("Nina Neu"));

    // An entry token keeps its place and shows the person's new name.
    m_field->setObjectValue({anna});
    // The UID and numbers are kept and only the last name changes. The token map must stay equal
    // while its display string follows the new name.
    QVERIFY(RecipientFixtures::writeCard(
        QStringLiteral("anna.vcf"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nN:Berg-Lind;Anna;;;\r\n"
        "TEL;TYPE=CELL:+49 170 5550001\r\nTEL;TYPE=WORK:+49 30 5550002\r\nEND:VCARD\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_field->displayStringForToken(0), QStringLiteral("Anna Berg-Lind"),
                              20000);
    QCOMPARE(m_field->objectValue(), QVariantList{anna});
}

void TestRecipients::clipboardItemWithTokenSelected()
{
    // The user selects a token with the keyboard, opens its menu with the menu key and clicks
    // the clipboard item: the field's tokens go while one of them is still selected.
    QGuiApplication::clipboard()->setText(QStringLiteral("+49 (30) 123-45"));
    m_field->setObjectValue(
        {QStringLiteral("040 1"), QStringLiteral("040 2"), tokenOf("anna", "mobile")});
    QLineEdit* editor = m_field->fieldEditor();
    // Left with empty typed text selects the last token, index 2.
    QTest::keyClick(editor, Qt::Key_Left);
    QCOMPARE(m_field->selectedTokenIndexes(), QList<int>{2});
    QTest::keyClick(editor, Qt::Key_Menu);
    QMenu* menu = nullptr;
    // The Menu key opens the token menu as a popup, which is found through activePopupWidget once
    // it appears.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QAction* item = clipboardAction(menu);
    QVERIFY(item);
    // The click lands on the item's centre as a user's would, so the menu closes through its
    // normal path.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_field->objectValue(), QVariantList{QStringLiteral("+493012345")});
    QVERIFY(m_field->selectedTokenIndexes().isEmpty());
    // The field goes on: the next key is typed text.
    typeInto(QStringLiteral("9"));
    // The cleaned number is left as typed text, not a token, so "9" is appended to it:
    // "+493012345" plus "9".
    QCOMPARE(m_field->typedText(), QStringLiteral("+4930123459"));
}

void TestRecipients::hugeTextIsBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("paste");
    // Each big row is about four million characters. longTokens is eight comma-ended tokens of
    // 100000 fives each.
    const QString digits(4 * 1024 * 1024, QLatin1Char('7'));
    QString list;
    // Repeats the nine-character "030 1234," until the list reaches at least 4*1024*1024
    // characters.
    while (list.size() < 4 * 1024 * 1024)
        list += QStringLiteral("030 1234,");
    const QString longTokens = (QString(100000, QLatin1Char('5')) + QLatin1Char(',')).repeated(8);
    QTest::newRow("4 MB number pasted") << digits << true;
    QTest::newRow("4 MB number set") << digits << false;
    QTest::newRow("4 MB of numbers pasted") << list << true;
    QTest::newRow("4 MB of numbers set") << list << false;
    QTest::newRow("long numbers set") << longTokens << false;
}

void TestRecipients::hugeTextIsBounded()
{
    QFETCH(QString, text);
    QFETCH(bool, paste);
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(m_field->fieldEditor(), QKeySequence::Paste);
    } else {
        m_field->setStringValue(text);
    }
    // The limits are TokenSearchField's own constants, so the test follows them if they change.
    QVERIFY(m_field->typedText().size() <= TokenSearchField::kMaxTextLength);
    const QVariantList tokens = m_field->tokens();
    // The field must keep something rather than drop the whole input.
    QVERIFY(!tokens.isEmpty() || !m_field->typedText().isEmpty());
    QVERIFY(tokens.size() <= TokenSearchField::kMaxTokens);
    for (const QVariant& token : tokens)
        QVERIFY(token.toString().size() <= TokenSearchField::kMaxTokenLength);
    // What is kept is the beginning of what came.
    QVERIFY(text.startsWith(m_field->stringValue().left(8)));
    // The field still takes keys and searches.
    QTest::keyClick(m_field->fieldEditor(), Qt::Key_Escape);
    typeInto(QStringLiteral("ann"));
    QCOMPARE(m_field->stringValue(), QStringLiteral("ann"));
    // Five entries for "ann": Anna Berg's two numbers plus Karl Annen, Annex GmbH and Maria Weber.
    QCOMPARE(m_controller->count(), 5); // four persons, Anna with two numbers
}

int runRecipientTests(int argc, char** argv)
{
    TestRecipients test;
    // Returns qExec's status, which main combines with the status of the result-list tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recipients.moc"
