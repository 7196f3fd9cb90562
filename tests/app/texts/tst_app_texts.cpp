/*
 * Checks that the application's texts are localized. It reads the Qt Linguist catalogs and the
 * forms straight from the source tree, and requires each translatable form text to have an English
 * entry that matches the form and a German translation. It then opens the application's windows
 * under a German locale and scans widget and action properties for texts that only the English
 * catalog uses. Other cases check the balance label in the preferences and the notice that appears
 * when no program can open a help URL. initTestCase installs the German locale, the home override,
 * the keychain and a stub open handler before the delegate exists, and cleanupTestCase removes
 * them again.
 */
#include "app/delegate/AppDelegate.h"
#include "app/windows/MWPreferencesController.h"
#include "app/workflow/RealHomeDirectory.h"
#include "platform/LocalizedStrings.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One catalog message: the text under its source element and under its translation element.
struct CatalogText
{
    QString source;
    QString translation;
};

// The messages of one of the application's catalogs, by id.
QHash<QString, CatalogText> readCatalog(const QString& language)
{
    // An unreadable file gives an empty hash, which the tests reject with their isEmpty checks.
    QHash<QString, CatalogText> messages;
    QFile file(
        QStringLiteral(ORMELIND_TEST_SOURCE_DIR "/resources/translations/app/Localizable_%1.ts")
            .arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    // The id carries over from the last message element, so a source or translation is filed under
    // the message that precedes it; a message without an id attribute files under the empty key,
    // and a repeated id overwrites the earlier texts.
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == "message"_L1)
            id = xml.attributes().value("id"_L1).toString();
        else if (xml.name() == "source"_L1)
            messages[id].source = xml.readElementText();
        else if (xml.name() == "translation"_L1)
            messages[id].translation = xml.readElementText();
    }
    return messages;
}

// A text as a user meets it: without its mnemonic marker and the ellipsis of a menu item.
QString plain(QString text)
{
    // Removes every ampersand, including a doubled literal one, so "&Open…" becomes "Open" and
    // "Save &As..." becomes "Save As".
    text.remove(u'&');
    // Only one trailing ellipsis is dropped, either the single character or three dots, and only
    // after the ampersands are gone.
    if (text.endsWith(u'…'))
        text.chop(1);
    else if (text.endsWith("..."_L1))
        text.chop(3);
    return text.trimmed();
}

// A form text together with the catalog id derived for it.
struct FormText
{
    QString key;
    QString english;
};

// The translatable texts of a form and the keys the application looks them up by: the object's
// own text under "<form>.<object>", any other property under "<form>.<object>.<property>".
QList<FormText> formTexts(const QString& path)
{
    QList<FormText> texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // baseName stops at the first dot, so "preferences.ui" gives the key prefix "preferences".
    const QString form = QFileInfo(path).baseName();
    QXmlStreamReader xml(&file);
    struct Element
    {
        QString tag, className, name, property;
    };
    // The open elements, innermost last; the end element of any pushed element pops it again.
    QList<Element> stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            stack.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        Element element{xml.name().toString(),
                        xml.attributes().value("class"_L1).toString(),
                        xml.attributes().value("name"_L1).toString(),
                        {}};
        // Action elements carry no class attribute, so they are marked here for the owner check
        // below.
        if (element.tag == "action"_L1)
            element.className = u"QAction"_s;
        // Matches only a string whose parent is a property and whose grandparent is a widget or an
        // action; strings marked notr="true" are skipped.
        if (element.tag == "string"_L1 && stack.size() >= 2 && stack.last().tag == "property"_L1 &&
            (stack[stack.size() - 2].tag == "widget"_L1 ||
             stack[stack.size() - 2].tag == "action"_L1) &&
            xml.attributes().value("notr"_L1) != "true"_L1) {
            const Element& owner = stack[stack.size() - 2];
            const QString property = stack.last().name;
            // For example, in form "dialog" a widget "okButton" gives "dialog.okButton" for its
            // text and "dialog.okButton.toolTip" for its toolTip; a windowTitle is the object's
            // own text only on a QToolBar.
            const bool own = property == "text"_L1 || property == "title"_L1 ||
                             property == "placeholderText"_L1 ||
                             (property == "windowTitle"_L1 && owner.className == "QToolBar"_L1);
            const QString key =
                own ? form + u'.' + owner.name : form + u'.' + owner.name + u'.' + property;
            const QString english = xml.readElementText();
            // Empty strings need no translation and are not reported.
            if (!english.isEmpty())
                texts.append({key, english});
            continue; // readElementText consumed the end element
        }
        // The string element handled above is never pushed, so no pop is owed for it.
        stack.append(element);
    }
    return texts;
}

// Words that German writes as English does.
bool sameInGerman(const QString& text)
{
    static const QStringList words{u"Fax"_s, u"OK"_s, u"System"_s, u"Text"_s, u"Zoom"_s};
    // The colon is stripped as well, so a label such as "Zoom:" or "&Text…" still counts; the
    // match is case-sensitive.
    return words.contains(plain(text).remove(u':'));
}

} // namespace

// Every slot runs against the one AppDelegate that initTestCase creates, so windows opened by one
// test stay open for the tests after it.
class TestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void formTextsHaveGerman_data();
    void formTextsHaveGerman();
    void germanWindowsShowNoEnglish();
    void preferencesSayTheBalanceOnce();
    void helpWithoutProgramSaysSo();
    void helpMenuOpensTheGuide_data();
    void helpMenuOpensTheGuide();

private:
    // Shared, because KeychainAccess keeps a reference to the same store the test owns.
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<AppDelegate> m_delegate;
    // Stands in as the user's home directory; it is removed when the test object is destroyed.
    QTemporaryDir m_home;
};

void TestTexts::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Clears any settings stored under this organization and application, so every run starts from
    // defaults.
    QSettings(u"calnivo"_s, u"Ormelind"_s).clear();
    RealHomeDirectoryDetail::setOverrideForTesting(m_home.path());
    KeychainAccess::setStore(m_keychain);
    Workspace::setOpenHandlerForTesting([](const QUrl&) { return true; });
    // Every window of this test is made under a German locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Runs after the default locale is set and before the delegate exists, so the strings are
    // loaded in German.
    LocalizedStrings::reset();
    m_delegate = std::make_unique<AppDelegate>();
}

void TestTexts::cleanupTestCase()
{
    // The delegate goes first, while the keychain store and the overrides it may use are still
    // installed.
    m_delegate.reset();
    KeychainAccess::setStore(nullptr);
    Workspace::setOpenHandlerForTesting({});
    RealHomeDirectoryDetail::setOverrideForTesting({});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LocalizedStrings::reset();
}

void TestTexts::formTextsHaveGerman_data()
{
    QTest::addColumn<QString>("form");
    const QDir forms(QStringLiteral(ORMELIND_TEST_SOURCE_DIR "/resources/ui"));
    // One row per form file, sorted by name, with each row labelled by the file name.
    for (const QString& name : forms.entryList({u"*.ui"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << forms.filePath(name);
}

void TestTexts::formTextsHaveGerman()
{
    QFETCH(QString, form);
    const auto english = readCatalog(u"en"_s);
    const auto german = readCatalog(u"de"_s);
    QVERIFY(!english.isEmpty());
    QVERIFY(!german.isEmpty());
    for (const FormText& text : formTexts(form)) {
        QVERIFY2(english.contains(text.key),
                 qPrintable(text.key + u" is not in the English catalog"_s));
        // The English catalog must hold exactly the text the form contains, so a change to either
        // one fails here.
        QCOMPARE(english[text.key].translation, text.english);
        QVERIFY2(german.contains(text.key),
                 qPrintable(text.key + u" is not in the German catalog"_s));
        const QString translation = german[text.key].translation;
        // A German text that merely repeats the English one counts as missing unless it is one of
        // the shared words.
        QVERIFY2(!translation.isEmpty() &&
                     (translation != text.english || sameInGerman(text.english)),
                 qPrintable(text.key + u" has no German text: "_s + translation));
    }
}

void TestTexts::germanWindowsShowNoEnglish()
{
    // Texts the English catalog has and the German one words differently.
    const auto english = readCatalog(u"en"_s);
    const auto german = readCatalog(u"de"_s);
    // Plain texts whose German entry reads differently; a text that German spells the same way is
    // left out, so it cannot be reported.
    QSet<QString> englishOnly;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QString text = plain(it->translation);
        if (!text.isEmpty() && german.contains(it.key()) &&
            plain(german[it.key()].translation) != text)
            englishOnly.insert(text);
    }
    // Guards against catalogs that fail to load, which would let the scan below pass with nothing
    // to find.
    QVERIFY(!englishOnly.isEmpty());

    // Every window a user can open.
    m_delegate->window->show();
    m_delegate->openCoverSheet();
    m_delegate->showReportWindow();
    m_delegate->openPreferences();
    QVERIFY(QTest::qWaitForWindowExposed(
        MWPreferencesController::sharedController()->_preferencesWindow));

    static const char* const properties[] = {"text",
                                             "title",
                                             "windowTitle",
                                             "toolTip",
                                             "statusTip",
                                             "whatsThis",
                                             "placeholderText",
                                             "accessibleName",
                                             "accessibleDescription",
                                             "iconText"};
    QStringList found;
    const auto look = [&](const QObject* object) {
        for (const char* property : properties) {
            // Skips properties the object's class does not declare.
            if (object->metaObject()->indexOfProperty(property) < 0)
                continue;
            const QString text = plain(object->property(property).toString());
            // Only an exact match on the whole plain text counts, so an English word inside a
            // longer German text is not reported.
            if (englishOnly.contains(text))
                found << u"%1 (%2).%3: %4"_s.arg(
                    object->objectName(), QString::fromLatin1(object->metaObject()->className()),
                    QString::fromLatin1(property), text);
        }
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        look(top);
        for (const QObject* child : top->findChildren<QObject*>()) {
            // Besides widgets only actions are inspected; other child objects are ignored.
            if (child->isWidgetType() || qobject_cast<const QAction*>(child))
                look(child);
        }
    }
    // Identical lines, for instance from unnamed objects of one class that show the same text, are
    // reported once.
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(),
             qPrintable(u"English under a German locale:\n"_s + found.join(u'\n')));
}

void TestTexts::preferencesSayTheBalanceOnce()
{
    MWPreferencesController* preferences = MWPreferencesController::sharedController();
    // A balance of 12.5 euros, passed in the map shape the controller reads.
    preferences->didReceiveBalance(
        QVariantMap{{u"CurrentBalance"_s,
                     QVariantMap{{u"TotalIncludingVat"_s, 12.5}, {u"Currency"_s, u"EUR"_s}}}});
    QString shown;
    for (const QLabel* label : preferences->_preferencesWindow->findChildren<QLabel*>()) {
        // isVisibleTo judges visibility relative to the preferences window, so a label can count
        // even while the window itself is hidden.
        if (label->isVisibleTo(preferences->_preferencesWindow))
            shown += label->text() + u'\n';
    }
    // Counts every occurrence in both languages over all visible labels, so the same balance told
    // twice, or once in each language, fails.
    const int told = int(shown.count(u"balance"_s, Qt::CaseInsensitive) +
                         shown.count(u"Guthaben"_s, Qt::CaseInsensitive));
    QVERIFY2(told == 1, qPrintable(shown));
    QVERIFY(shown.contains(u"Aktuelles Guthaben: 12,50 EUR"_s));
}

void TestTexts::helpWithoutProgramSaysSo()
{
    QList<QUrl> asked;
    Workspace::setOpenHandlerForTesting([&asked](const QUrl& url) {
        asked << url;
        return false; // a desktop without a web browser
    });
    MWPreferencesController* preferences = MWPreferencesController::sharedController();
    QMainWindow* window = preferences->_preferencesWindow;
    m_delegate->openPreferences();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* help = window->findChild<QToolButton*>(u"accountHelpButton"_s);
    QVERIFY(help);
    QTest::mouseClick(help, Qt::LeftButton);
    // Restored before any assertion can return early, since the recording handler refers to the
    // local list by reference.
    Workspace::setOpenHandlerForTesting([](const QUrl&) { return true; });

    QCOMPARE(asked.size(), 1);
    QMessageBox* notice = nullptr;
    // The notice may appear only after the click is processed, so QTRY_VERIFY polls until it is
    // visible or the wait times out.
    QTRY_VERIFY((notice = window->findChild<QMessageBox*>(u"noticeSheet"_s)) &&
                notice->isVisible());
    // The notice must name the exact URL that could not be opened.
    QVERIFY2(notice->text().contains(asked.constFirst().toDisplayString()),
             qPrintable(notice->text()));
    QVERIFY(notice->text().startsWith(u"Kein Programm"_s));
    notice->close();
}

void TestTexts::helpMenuOpensTheGuide_data()
{
    QTest::addColumn<bool>("browser");
    QTest::newRow("a web browser") << true;
    QTest::newRow("no web browser") << false;
}

void TestTexts::helpMenuOpensTheGuide()
{
    // true makes the open handler report success; false simulates a desktop that cannot open the
    // URL.
    QFETCH(bool, browser);
    QList<QUrl> asked;
    Workspace::setOpenHandlerForTesting([&asked, browser](const QUrl& url) {
        asked << url;
        return browser;
    });
    QMainWindow* window = m_delegate->window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* guide = window->findChild<QAction*>(u"actionGuide"_s);
    QVERIFY(guide);
    QCOMPARE(guide->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(guide->isEnabled());
    guide->trigger();
    // Restored at once, for the same reason as in helpWithoutProgramSaysSo.
    Workspace::setOpenHandlerForTesting([](const QUrl&) { return true; });

    QCOMPARE(asked.size(), 1);
    const QUrl url = asked.constFirst();
    // The page whose topics the preferences' help buttons open.
    QCOMPARE(url, MWPreferencesController::guideURL());
    QCOMPARE(url.scheme(), u"https"_s);
    QVERIFY(url.path().endsWith(u"/plugin/faq/"_s));
    // The guide and the topic pages of the help buttons share one page and differ only in their
    // fragment.
    QCOMPARE(url.adjusted(QUrl::RemoveFragment),
             MWPreferencesController::helpURL(0).adjusted(QUrl::RemoveFragment));
    QMessageBox* notice = window->findChild<QMessageBox*>(u"noticeSheet"_s);
    if (browser) {
        // With a browser there must be no visible notice; the notice may not exist at all.
        QVERIFY(!notice || !notice->isVisible());
        return;
    }
    QTRY_VERIFY((notice = window->findChild<QMessageBox*>(u"noticeSheet"_s)) &&
                notice->isVisible());
    QVERIFY2(notice->text().contains(url.toDisplayString()), qPrintable(notice->text()));
    QVERIFY(notice->text().startsWith(u"Kein Programm"_s));
    notice->close();
}

// QTEST_MAIN creates the QApplication and runs the slots in declaration order, each data-driven
// slot once per row.
QTEST_MAIN(TestTexts)
#include "tst_app_texts.moc"
