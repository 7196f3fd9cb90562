/*
 * Tests the phone book: number unification, national forms by region, the sort keys and display
 * strings of entries built from address-book persons, hand-made entries, predicates, photo fitting
 * and caching, and the shared PhoneBook mirror of the contacts folder. initTestCase writes two
 * vCards into the test-mode contacts folder. mirrorFromAddressBook, entryForNumber,
 * updateKeepsIdsAndHandMadeEntries and addAndRemoveBrackets all work on the one shared instance,
 * each starting from the state the one before left, so they rely on running in declaration order.
 * The default locale is English in Germany, and cleanup restores it after every test.
 */
#include "app/addressbook/ABPersonAdditions.h"
#include "app/addressbook/NamedImages.h"
#include "app/addressbook/PhoneBook.h"
#include "app/addressbook/UnifiedPhoneNumber.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/addressbook/ABAddressBook.h"
#include "support/TestDocuments.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// English texts in every region, so labels read the same whatever the region.
QLocale localeForRegion(const QString& region)
{
    // Only "DE" and "GB" are known. Any other text, including the empty one, gives the C locale,
    // which has no territory.
    if (region == QLatin1String("DE"))
        return QLocale(QLocale::English, QLocale::Germany);
    if (region == QLatin1String("GB"))
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    return QLocale::c(); // no region
}

using TestDocuments::pngBytes;

// The rectangle of pixels that are not fully transparent.
QRect paintedRect(const QImage& image)
{
    // Starts null and grows by each pixel with non-zero alpha. An image with no painted pixel
    // therefore gives a null rectangle, which photoFits checks for the cleared image.
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                painted |= QRect(x, y, 1, 1);
    return painted;
}

ABPerson person(const QString& id, const QString& first, const QString& last,
                const QStringList& numbers)
{
    // Each number is stored with the mobile label and uses the number text itself as its
    // identifier.
    ABPerson p;
    p.setUniqueId(id);
    p.setFirstName(first);
    p.setLastName(last);
    for (const QString& number : numbers)
        p.appendPhone(number, kABPhoneMobileLabel, number);
    return p;
}

QString contactsFolder()
{
    return ABAddressBook::defaultFolderPath();
}

void writeCard(const QString& fileName, const QByteArray& card)
{
    // fileName may include a subfolder, as "work/nordlicht.vcf" does, and mkpath creates it.
    const QString path = contactsFolder() + QLatin1Char('/') + fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(card);
}

// Anna has three numbers, so her card gives three entries. The nickname and categories are the
// card's searchable extras.
const QByteArray kAnnaCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nN:Berg;Anna;;;\r\n"
                             "ORG:Nordlicht\r\nNICKNAME:Anni\r\nCATEGORIES:Friends,Choir\r\n"
                             "TEL;TYPE=CELL:+49 170 1111\r\nTEL;TYPE=WORK:+49 30 12345\r\n"
                             "TEL;TYPE=HOME:030 7777\r\nEND:VCARD\r\n";
// Keeps the mobile number, reformats the work number with the same digits, drops the home number
// and adds a pager number. The nickname and categories are gone.
const QByteArray kAnnaChanged = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nN:Berg;Anna;;;\r\n"
                                "ORG:Nordlicht\r\nTEL;TYPE=CELL:+49 170 1111\r\n"
                                "TEL;TYPE=WORK:+49 (30) 123-45\r\nTEL;TYPE=PAGER:0800 999\r\n"
                                "END:VCARD\r\n";
// A vCard 4 organisation whose one number has two types, shown together as "work fax".
const QByteArray kNordlichtCard = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:nordlicht\r\nKIND:org\r\n"
                                  "FN:Nordlicht AG\r\nORG:Nordlicht AG\r\n"
                                  "TEL;TYPE=work,fax:+49 30 9999\r\nEND:VCARD\r\n";

// A minimal list model on the mirror, as a view of the application would use it.
class EntriesModel : public QAbstractListModel
{
public:
    // Every change of the book becomes a model reset, so the model tester sees beginResetModel and
    // endResetModel pair up around it.
    explicit EntriesModel(PhoneBook* book) : m_book(book)
    {
        connect(book, &PhoneBook::entriesAboutToChange, this, [this] { beginResetModel(); });
        connect(book, &PhoneBook::entriesChanged, this, [this] { endResetModel(); });
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // Reads the book's list on every call, so the row count is whatever the book holds now.
        return parent.isValid() ? 0 : static_cast<int>(m_book->allEntries().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_book->allEntries().at(index.row())->displayString();
    }

private:
    PhoneBook* m_book;
};

} // namespace

class TestPhoneBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void unifiedPhoneNumber_data();
    void unifiedPhoneNumber();
    void nationalForm_data();
    void nationalForm();
    void sortKeysAndDisplayStrings_data();
    void sortKeysAndDisplayStrings();
    void handMadeEntry();
    void personWithThreeNumbers();
    void predicates_data();
    void predicates();
    void beginsWithAWord_data();
    void beginsWithAWord();
    void photoFits_data();
    void photoFits();
    void photoCache();
    void mirrorFromAddressBook();
    void entryForNumber_data();
    void entryForNumber();
    void updateKeepsIdsAndHandMadeEntries();
    void addAndRemoveBrackets();
};

void TestPhoneBook::initTestCase()
{
    // The cards below go into the default address book: never the user's own, even when this
    // runs outside tests/run-isolated.
    QStandardPaths::setTestModeEnabled(true);
    // With region DE, numbers starting with +49 or 0049 take the national form with a leading 0.
    // The mirror tests expect their numbers in that form.
    QLocale::setDefault(localeForRegion(QStringLiteral("DE")));
    // Written before any test touches PhoneBook::sharedInstance, so the first load sees both
    // cards, one of them in a subfolder.
    writeCard(QStringLiteral("anna.vcf"), kAnnaCard);
    writeCard(QStringLiteral("work/nordlicht.vcf"), kNordlichtCard);
}

void TestPhoneBook::cleanup()
{
    // nationalForm changes the default locale on every row, and this puts DE back for the tests
    // that follow.
    QLocale::setDefault(localeForRegion(QStringLiteral("DE")));
}

void TestPhoneBook::unifiedPhoneNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Blanks, brackets, dashes, dots and slashes are dropped. Letters before the first digit are
    // dropped, while letters after it become keypad digits, so "0800 ABC" gives 0800222. "INT",
    // "Int" and "International" become "int". Non-ASCII digits and letters are dropped.
    QTest::newRow("blanks and brackets") << "+49 (30) 123-45"
                                         << "+493012345";
    QTest::newRow("letters before the first digit") << "Tel. 030 12345"
                                                    << "03012345";
    QTest::newRow("letters after a digit become keypad digits") << "0800 ABC"
                                                                << "0800222";
    QTest::newRow("every keypad letter") << "1abcdefghijklmnopqrstuvwxyz"
                                         << "122233344455566677778889999";
    QTest::newRow("letters only") << "ABC"
                                  << "";
    QTest::newRow("service code") << "*31#"
                                  << "*31#";
    QTest::newRow("int prefix") << "INT+44 20"
                                << "int+4420";
    QTest::newRow("international spelled out") << "International +44 20"
                                               << "int+4420";
    QTest::newRow("int alone") << "Int"
                               << "int";
    QTest::newRow("full-width digits dropped") << "０３０ 1"
                                               << "1";
    QTest::newRow("accented letter after a digit dropped") << "1ä2é"
                                                           << "12";
    QTest::newRow("dots and slashes") << "030/123.45"
                                      << "03012345";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPhoneBook::unifiedPhoneNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Both additions must agree on every row.
    QCOMPARE(SearchingAdditions::unifiedPhoneNumber(text), expected);
    QCOMPARE(PhoneAdditions::unifiedPhoneNumber(text), expected);
}

void TestPhoneBook::nationalForm_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    // Under DE, +49 and 0049 become a leading 0, so "+49 30 12345" gives 03012345. Other country
    // codes keep their prefix. "(0)" counts as a digit, so "+49 (0)30" gives 0030. "+4" is too
    // short to change. Without a region nothing is rewritten.
    QTest::newRow("DE plus") << "DE"
                             << "+49 30 12345"
                             << "03012345";
    QTest::newRow("DE double zero") << "DE"
                                    << "0049 30 12345"
                                    << "03012345";
    QTest::newRow("DE national") << "DE"
                                 << "030 12345"
                                 << "03012345";
    QTest::newRow("DE foreign plus stays") << "DE"
                                           << "+44 20 7946 0000"
                                           << "+442079460000";
    QTest::newRow("DE foreign 00 stays") << "DE"
                                         << "0044 20 7946 0000"
                                         << "00442079460000";
    QTest::newRow("DE (0) is a digit") << "DE"
                                       << "+49 (0)30 123456"
                                       << "0030123456";
    QTest::newRow("DE too short") << "DE"
                                  << "+4"
                                  << "+4";
    QTest::newRow("DE int prefix") << "DE"
                                   << "int+49 30 1"
                                   << "int+49301";
    QTest::newRow("GB own") << "GB"
                            << "+44 20 7946 0000"
                            << "02079460000";
    QTest::newRow("GB foreign") << "GB"
                                << "+49 30 12345"
                                << "+493012345";
    QTest::newRow("no region") << ""
                               << "+49 30 12345"
                               << "+493012345";
    QTest::newRow("no region 00") << ""
                                  << "0049 30 12345"
                                  << "00493012345";
}

void TestPhoneBook::nationalForm()
{
    QFETCH(QString, region);
    QFETCH(QString, number);
    QFETCH(QString, expected);
    QLocale::setDefault(localeForRegion(region));
    // A hand-made entry with no names. Its unified number is read both directly and through the
    // key lookup.
    const PhoneBookEntryPtr entry = PhoneBookEntry::entryWithFirstName({}, {}, number, false);
    QCOMPARE(entry->unifiedPhoneNumber(), expected);
    QCOMPARE(entry->valueForKey(QStringLiteral("unifiedPhoneNumber")).toString(), expected);
}

void TestPhoneBook::sortKeysAndDisplayStrings_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("sortPersonID");
    QTest::addColumn<QString>("firstNameSortPersonID");
    QTest::addColumn<QString>("displayString");
    QTest::addColumn<QString>("displayStringName");
    // sortPersonID runs together last, first, middle, organisation and the record's id "X".
    // firstNameSortPersonID puts the first name first. The display string adds the label in
    // brackets: the brackets alone when there is no name, and nothing when the label is empty.
    QTest::newRow("names and organisation") << "Anna"
                                            << ""
                                            << "Berg"
                                            << "Nordlicht"
                                            << "mobile"
                                            << "BergAnnaNordlichtX"
                                            << "AnnaBergNordlichtX"
                                            << "Anna Berg (mobile)"
                                            << "Anna Berg";
    QTest::newRow("middle name") << "Anna"
                                 << "Maria"
                                 << "Berg"
                                 << ""
                                 << "home"
                                 << "BergAnnaMariaX"
                                 << "AnnaMariaBergX"
                                 << "Anna Maria Berg (home)"
                                 << "Anna Maria Berg";
    QTest::newRow("organisation only") << ""
                                       << ""
                                       << ""
                                       << "Nordlicht"
                                       << "work"
                                       << "NordlichtX"
                                       << "NordlichtX"
                                       << "Nordlicht (work)"
                                       << "Nordlicht";
    QTest::newRow("neither") << ""
                             << ""
                             << ""
                             << ""
                             << "mobile"
                             << "X"
                             << "X"
                             << "(mobile)"
                             << "";
    QTest::newRow("no label") << "Kai"
                              << ""
                              << ""
                              << ""
                              << ""
                              << "KaiX"
                              << "KaiX"
                              << "Kai"
                              << "Kai";
}

void TestPhoneBook::sortKeysAndDisplayStrings()
{
    QFETCH(QString, first);
    QFETCH(QString, middle);
    QFETCH(QString, last);
    QFETCH(QString, company);
    QFETCH(QString, label);
    ABPerson p;
    p.setUniqueId(QStringLiteral("X"));
    p.setFirstName(first);
    p.setMiddleName(middle);
    p.setLastName(last);
    p.setOrganization(company);
    // The one number is always "+49 30 12345", so phoneString is just the label, a colon and the
    // number.
    p.appendPhone(QStringLiteral("1"), label, QStringLiteral("+49 30 12345"));
    const auto entries = PhoneBookEntry::entriesWithABRecords({p});
    // One person with one number gives exactly one entry.
    QCOMPARE(entries.size(), 1);
    const PhoneBookEntry& entry = *entries.first();
    QTEST(entry.valueForKey(QStringLiteral("sortPersonID")).toString(), "sortPersonID");
    QTEST(entry.valueForKey(QStringLiteral("firstNameSortPersonID")).toString(),
          "firstNameSortPersonID");
    QTEST(entry.displayString(), "displayString");
    QTEST(entry.displayStringName(), "displayStringName");
    QCOMPARE(entry.phoneString(), label + QStringLiteral(": +49 30 12345"));
}

void TestPhoneBook::handMadeEntry()
{
    const auto incoming = PhoneBookEntry::entryWithFirstName(QStringLiteral("Anna"), {},
                                                             QStringLiteral("030 12345"), true);
    const auto outgoing = PhoneBookEntry::entryWithFirstName({}, {}, QStringLiteral("1"), false);
    // Where a record shows its label, a hand-made entry shows its number.
    QCOMPARE(incoming->displayString(), QStringLiteral("Anna (030 12345)"));
    QCOMPARE(incoming->displayStringName(), QStringLiteral("Anna"));
    QCOMPARE(incoming->valueForKey(QStringLiteral("sortPersonID")).toString(),
             QStringLiteral("Anna"));
    // With no label, phoneString uses "phone".
    QCOMPARE(incoming->phoneString(), QStringLiteral("phone: 030 12345"));
    QVERIFY(incoming->isHandMade());
    // The entry does not come from the address book, so it has no record id.
    QVERIFY(!incoming->valueForKey(QStringLiteral("ABRecordID")).isValid());
    // Each entry gets a fresh id in uppercase UUID form without braces.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                .match(incoming->uniqueID())
                .hasMatch());
    QVERIFY(incoming->uniqueID() != outgoing->uniqueID());
    const QImage in = NamedImages::imageNamed(QStringLiteral("UnknownPersonImageIncoming"));
    const QImage out = NamedImages::imageNamed(QStringLiteral("UnknownPersonImageOutgoing"));
    QVERIFY(!in.isNull() && !out.isNull() && in != out);
    // The incoming flag chooses the named image. Equal cache keys show the entry holds that very
    // image, not a redrawn one.
    QCOMPARE(incoming->personImage().cacheKey(), in.cacheKey());
    QCOMPARE(incoming->bigImage().cacheKey(), in.cacheKey());
    QCOMPARE(outgoing->personImage().cacheKey(), out.cacheKey());
    // No name and no label, so only the number appears in brackets.
    QCOMPARE(outgoing->displayString(), QStringLiteral("(1)"));
}

void TestPhoneBook::personWithThreeNumbers()
{
    ABPerson anna = person(QStringLiteral("anna-3"), QStringLiteral("Anna"), QStringLiteral("Berg"),
                           {"+49 30 1", "+49 30 2", "+49 30 3"});
    // A 10 by 10 photo, fitted to 32 for personImage and to 64 for bigImage.
    anna.setImageData(pngBytes(10, 10));
    anna.setNickname(QStringLiteral("Anni"));
    anna.setGroupNames({QStringLiteral("Friends"), QStringLiteral("Choir")});
    const ABPerson noPhone = person(QStringLiteral("none"), QStringLiteral("No"), {}, {});
    const ABPerson company = [] {
        ABPerson p = person(QStringLiteral("co"), {}, {}, {"1"});
        p.setOrganization(QStringLiteral("Nordlicht"));
        p.setFlags(kABShowAsCompany);
        p.setImageData("not an image");
        return p;
    }();
    // Anna gives three entries, the person without numbers gives none and the company gives one:
    // four in all, in input order.
    const auto entries = PhoneBookEntry::entriesWithABRecords({anna, noPhone, company});
    QCOMPARE(entries.size(), 4);
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const PhoneBookEntry& entry = *entries.at(i);
        ids.insert(entry.uniqueID());
        // All three of Anna's entries share the record id, name, search text and the very same
        // images, while each gets a unique id of its own.
        QCOMPARE(entry.ABRecordID(), QStringLiteral("anna-3"));
        QCOMPARE(entry.displayStringName(), QStringLiteral("Anna Berg"));
        QCOMPARE(entry.valueForKey(QStringLiteral("searchableInformation")).toString(),
                 QStringLiteral("Anni Friends Choir"));
        QCOMPARE(entry.personImage().cacheKey(), entries.first()->personImage().cacheKey());
        QCOMPARE(entry.bigImage().cacheKey(), entries.first()->bigImage().cacheKey());
        QCOMPARE(entry.personImage().size(), QSize(32, 32));
        QCOMPARE(entry.bigImage().size(), QSize(64, 64));
        // Under DE, "+49 30 1" becomes 0301, and so on for i from 0 to 2.
        QCOMPARE(entry.unifiedPhoneNumber(), QStringLiteral("030") + QString::number(i + 1));
    }
    QCOMPARE(ids.size(), 3);
    // An undecodable photo of a company falls back to the company image at both sizes.
    const QImage companyImage = NamedImages::imageNamed(QStringLiteral("CompanyImage"));
    QVERIFY(!companyImage.isNull());
    QCOMPARE(entries.at(3)->personImage().cacheKey(), companyImage.cacheKey());
    QCOMPARE(entries.at(3)->bigImage().cacheKey(), companyImage.cacheKey());
    // A person with no photo who is not shown as a company gets PersonImage.
    const ABPerson plain = person(QStringLiteral("plain"), QStringLiteral("P"), {}, {"2"});
    QCOMPARE(PhoneBookEntry::entriesWithABRecords({plain}).first()->personImage().cacheKey(),
             NamedImages::imageNamed(QStringLiteral("PersonImage")).cacheKey());
}

void TestPhoneBook::predicates_data()
{
    QTest::addColumn<Predicate>("predicate");
    QTest::addColumn<bool>("expected");
    const QString last = QStringLiteral("lastName");
    // Evaluated against Jürgen Müller. beginsWith and contains ignore case and diacritics, so "MU"
    // matches "Müller", while equal compares exactly.
    QTest::newRow("beginswith ignores case and diacritics")
        << Predicate::beginsWith(last, QStringLiteral("MU")) << true;
    QTest::newRow("beginswith with the accent")
        << Predicate::beginsWith(last, QStringLiteral("mü")) << true;
    QTest::newRow("beginswith elsewhere")
        << Predicate::beginsWith(last, QStringLiteral("ller")) << false;
    QTest::newRow("contains") << Predicate::contains(last, QStringLiteral("LLE")) << true;
    // An empty search text matches nothing, and a key with no value never matches.
    QTest::newRow("contains empty") << Predicate::contains(last, QString()) << false;
    QTest::newRow("absent value") << Predicate::contains(QStringLiteral("middleName"),
                                                         QStringLiteral("a"))
                                  << false;
    QTest::newRow("equal is exact") << Predicate::equal(last, QStringLiteral("müller")) << false;
    QTest::newRow("equal") << Predicate::equal(last, QStringLiteral("Müller")) << true;
    // or holds when any subpredicate does. The and row below fails because the entry's uniqueID is
    // not "x".
    QTest::newRow("or") << Predicate::orPredicateWithSubpredicates(
                               {Predicate::predicateWithValue(false),
                                Predicate::beginsWith(QStringLiteral("firstName"),
                                                      QStringLiteral("jü"))})
                        << true;
    QTest::newRow("and") << Predicate::andPredicateWithSubpredicates(
                                {Predicate::equal(QStringLiteral("ABRecordID"),
                                                  QStringLiteral("p")),
                                 Predicate::equal(QStringLiteral("uniqueID"), QStringLiteral("x"))})
                         << false;
    QTest::newRow("nothing") << Predicate::predicateWithValue(false) << false;
}

void TestPhoneBook::predicates()
{
    QFETCH(Predicate, predicate);
    QFETCH(bool, expected);
    const auto entries = PhoneBookEntry::entriesWithABRecords(
        {person(QStringLiteral("p"), QStringLiteral("Jürgen"), QStringLiteral("Müller"), {"1"})});
    // The predicate is evaluated on the entry itself, whose firstName and lastName keys hold the
    // person's names.
    QCOMPARE(predicate.evaluateWithObject(*entries.first()), expected);
}

void TestPhoneBook::beginsWithAWord_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("first word") << "companyName"
                                << "kanz" << true;
    QTest::newRow("a later word") << "companyName"
                                  << "Hart" << true;
    QTest::newRow("two words") << "companyName"
                               << "kanzlei hart" << true;
    QTest::newRow("inside a word") << "companyName"
                                   << "mann" << false;
    QTest::newRow("after a hyphen") << "firstName"
                                    << "pet" << true;
    QTest::newRow("word with its diacritics") << "lastName"
                                              << "MULL" << true;
}

// A name or company is found by the beginning of any of its words.
void TestPhoneBook::beginsWithAWord()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Evaluated on a plain map. "Hart" finds the later word Hartmann and "pet" finds Peter after
    // the hyphen, while "mann" inside a word does not.
    const QVariantMap entry{{QStringLiteral("companyName"), QStringLiteral("Kanzlei Hartmann")},
                            {QStringLiteral("firstName"), QStringLiteral("Hans-Peter")},
                            {QStringLiteral("lastName"), QStringLiteral("von Müller")}};
    QCOMPARE(Predicate::beginsWith(key, text).evaluateWithObject(entry), expected);
}

void TestPhoneBook::photoFits_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRect>("painted");
    // The photo keeps its aspect ratio and is centred. 100 by 50 into 32 gives 32 by 16 at y (32 -
    // 16) / 2 = 8. Even 1000 by 1 paints one row, in the middle at y 16.
    QTest::newRow("wide") << QSize(100, 50) << QSizeF(32, 32) << QRect(0, 8, 32, 16);
    QTest::newRow("tall") << QSize(50, 100) << QSizeF(64, 64) << QRect(16, 0, 32, 64);
    QTest::newRow("square") << QSize(40, 40) << QSizeF(32, 32) << QRect(0, 0, 32, 32);
    QTest::newRow("one pixel high") << QSize(1000, 1) << QSizeF(32, 32) << QRect(0, 16, 32, 1);
}

void TestPhoneBook::photoFits()
{
    QFETCH(QSize, photo);
    QFETCH(QSizeF, size);
    // Opaque everywhere, so every pixel the fitted photo covers has alpha, and paintedRect shows
    // where it landed.
    QImage source(photo, QImage::Format_ARGB32);
    source.fill(Qt::blue);
    const QImage fitted = ABPersonAdditions::resizedImageWithSize(source, size);
    // The result always has exactly the requested size, and the photo fills only part of it.
    QCOMPARE(fitted.size(), size.toSize());
    QTEST(paintedRect(fitted), "painted");
    // clearedImageWithSize gives an image of the size with no painted pixel.
    const QImage cleared = ABPersonAdditions::clearedImageWithSize(size);
    QCOMPARE(cleared.size(), size.toSize());
    QVERIFY(paintedRect(cleared).isNull());
}

void TestPhoneBook::photoCache()
{
    const QByteArray data = pngBytes(100, 50);
    // The string "c" keys the cache, so the same key and size return the same shared image.
    const QImage small = ABPersonAdditions::imageWithData(data, QStringLiteral("c"), {32, 32});
    const QImage again = ABPersonAdditions::imageWithData(data, QStringLiteral("c"), {32, 32});
    // The same key at another size is fitted again from the data: 100 by 50 into 64 gives 64 by
    // 32.
    const QImage big = ABPersonAdditions::imageWithData(data, QStringLiteral("c"), {64, 64});
    QCOMPARE(again.cacheKey(), small.cacheKey());
    QCOMPARE(small.size(), QSize(32, 32));
    QCOMPARE(big.size(), QSize(64, 64));
    // 16 transparent rows above and below the 32 painted ones.
    QCOMPARE(paintedRect(big), QRect(0, 16, 64, 32));
    // The first picture of a person is kept, whatever data come later.
    QCOMPARE(
        ABPersonAdditions::imageWithData(pngBytes(5, 5), QStringLiteral("c"), {32, 32}).cacheKey(),
        small.cacheKey());
    // Empty or undecodable data give a null image.
    QVERIFY(ABPersonAdditions::imageWithData({}, QStringLiteral("d"), {32, 32}).isNull());
    QVERIFY(ABPersonAdditions::imageWithData("garbage", QStringLiteral("d"), {32, 32}).isNull());
}

void TestPhoneBook::mirrorFromAddressBook()
{
    // sharedInstance is created once and returned on every call.
    PhoneBook* book = PhoneBook::sharedInstance();
    QCOMPARE(PhoneBook::sharedInstance(), book);
    // The folder is read off the main thread; the mirror fills in when it is done.
    QTRY_VERIFY_WITH_TIMEOUT(book->addressBook()->isLoaded(), 60000);
    QStringList shown;
    for (const PhoneBookEntryPtr& entry : book->allEntries())
        shown.append(entry->displayString() + QLatin1Char(' ') + entry->unifiedPhoneNumber());
    // Anna's three entries come first, then the company's. Under DE, +49 170 1111 unifies to
    // 01701111, and "TYPE=work,fax" shows as "work fax".
    QCOMPARE(shown, (QStringList{"Anna Berg (mobile) 01701111", "Anna Berg (work) 03012345",
                                 "Anna Berg (home) 0307777", "Nordlicht AG (work fax) 0309999"}));
    // One map entry per list entry, and each id finds the very same pointer.
    QCOMPARE(book->entriesByUniqueID().size(), 4);
    for (const PhoneBookEntryPtr& entry : book->allEntries())
        QCOMPARE(book->entryForUniqueID(entry->uniqueID()), entry);
    const auto annas = book->filteredEntriesUsingPredicate(
        Predicate::equal(QStringLiteral("ABRecordID"), QStringLiteral("anna")));
    // Anna's card gives three of the four entries, and filtering keeps the list's order.
    QCOMPARE(annas.size(), 3);
    QCOMPARE(annas, book->allEntries().mid(0, 3));
    QVERIFY(!book->entryForUniqueID(QStringLiteral("nothing")));
}

void TestPhoneBook::entryForNumber_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("expectedLabel");
    // The searched text is only unified, not put into national form. "(030) 123-45" therefore
    // finds the entry stored as 03012345, while "+49 30 12345" does not. A map and an empty
    // QVariant find nothing.
    QTest::newRow("national form finds the +49 entry")
        << QVariant(QStringLiteral("030 12345")) << "work";
    QTest::newRow("formatted differently") << QVariant(QStringLiteral("(030) 123-45")) << "work";
    QTest::newRow("international form is not brought into national form")
        << QVariant(QStringLiteral("+49 30 12345")) << "";
    QTest::newRow("unknown number") << QVariant(QStringLiteral("040 1")) << "";
    QTest::newRow("no digits") << QVariant(QStringLiteral("ABC")) << "";
    QTest::newRow("a token dictionary")
        << QVariant(QVariantMap{{QStringLiteral("unifiedPhoneNumber"), QStringLiteral("03012345")}})
        << "";
    QTest::newRow("nothing") << QVariant() << "";
}

void TestPhoneBook::entryForNumber()
{
    QFETCH(QVariant, number);
    QFETCH(QString, expectedLabel);
    const PhoneBookEntryPtr found = PhoneBook::sharedInstance()->entryForNumber(number);
    // An empty expected label means no entry should be found.
    QCOMPARE(found ? found->value(PhoneBookEntry::Key::phoneLabel) : QString(), expectedLabel);
}

void TestPhoneBook::updateKeepsIdsAndHandMadeEntries()
{
    PhoneBook* book = PhoneBook::sharedInstance();
    const auto handMade =
        PhoneBookEntry::entryWithFirstName(QStringLiteral("Kai"), {}, QStringLiteral("1"), false);
    // A hand-made entry must survive an update from the address book.
    book->addEntry(handMade);
    const QList<PhoneBookEntryPtr> before = book->allEntries();
    // The four mirrored entries plus Kai, appended after them, so Anna's three stay at the front.
    QCOMPARE(before.size(), 5);
    const PhoneBookEntryPtr mobile = before.at(0);
    const PhoneBookEntryPtr work = before.at(1);
    const PhoneBookEntryPtr home = before.at(2);

    EntriesModel model(book);
    // The tester checks the model's consistency through every reset the update causes.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy notifications(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    QSignalSpy willChange(book, &PhoneBook::willChangeValueForKey);
    QSignalSpy didChange(book, &PhoneBook::didChangeValueForKey);
    QSignalSpy resets(book, &PhoneBook::entriesChanged);
    LogCapture log;

    // Overwriting Anna's card is what starts the update. The test itself calls nothing on the
    // book.
    writeCard(QStringLiteral("anna.vcf"), kAnnaChanged);
    // Counts only the phone book's own notification among everything the center posts.
    const auto didChangeCount = [&notifications] {
        int count = 0;
        for (const auto& args : notifications)
            count += args.at(0).toString() == kPhoneBookDidChangeNotification;
        return count;
    };
    // The update resets the entries in one go; its notification is posted afterwards. A
    // notification of an earlier change may still be queued when the spies start, so the
    // reset is what tells that this update has happened.
    QTRY_COMPARE(resets.size(), 1); // one reset for the whole update
    QTRY_VERIFY(didChangeCount() >= 1);
    // The last notification is posted with the book as its object.
    QCOMPARE(notifications.constLast().at(1).value<QObject*>(), book);

    const QList<PhoneBookEntryPtr> after = book->allEntries();
    QStringList shown;
    for (const PhoneBookEntryPtr& entry : after)
        shown.append(entry->displayString());
    // After the update the hand-made entry comes first, followed by the mirrored ones.
    QCOMPARE(shown, (QStringList{"Kai (1)", "Anna Berg (mobile)", "Anna Berg (work)",
                                 "Anna Berg (pager)", "Nordlicht AG (work fax)"}));
    // The very same pointer, not a copy.
    QCOMPARE(after.at(0), handMade);
    // Unchanged numbers: fresh entries under the same ids; the reformatted one as well.
    QCOMPARE(after.at(1)->uniqueID(), mobile->uniqueID());
    QVERIFY(after.at(1) != mobile);
    QCOMPARE(after.at(2)->uniqueID(), work->uniqueID());
    QCOMPARE(after.at(2)->value(PhoneBookEntry::Key::phoneNumber),
             QStringLiteral("+49 (30) 123-45"));
    // The id map points at the new entry, not the old one.
    QCOMPARE(book->entryForUniqueID(work->uniqueID()), after.at(2));
    // The removed number is gone, the new one has an id of its own.
    QVERIFY(!book->entryForUniqueID(home->uniqueID()));
    // The pager entry is a new object, unlike any entry from before the update.
    QVERIFY(!before.contains(after.at(3)));
    QCOMPARE(book->entriesByUniqueID().size(), 5);
    // The fresh entries carry the card's new values: its nickname and groups are gone.
    QCOMPARE(after.at(1)->valueForKey(QStringLiteral("searchableInformation")), QVariant());

    // Brackets: the outer one of the update around one per removal and addition.
    QVERIFY(willChange.size() > 2);
    // Every bracket opened is closed: the will and did counts match.
    QCOMPARE(willChange.size(), didChange.size());
    QCOMPARE(willChange.at(0).at(0).toString(), QStringLiteral("entriesByUniqueID"));
    QCOMPARE(willChange.at(1).at(0).toString(), QStringLiteral("allEntries"));
    QCOMPARE(didChange.constLast().at(0).toString(), QStringLiteral("entriesByUniqueID"));
    // Nothing logged during the update mentions PhoneBook.
    QCOMPARE(log.lines().filter(QStringLiteral("PhoneBook")), QStringList());
    // Takes Kai out again, so later tests see only the mirrored entries.
    book->removeEntryForUniqueID(handMade->uniqueID());
}

void TestPhoneBook::addAndRemoveBrackets()
{
    PhoneBook* book = PhoneBook::sharedInstance();
    // Each addEntry and removeEntryForUniqueID call, even one that removes nothing, brackets both
    // keys. Three calls times two keys gives the 6 will/did pairs checked below.
    const qsizetype count = book->allEntries().size();
    QSignalSpy willChange(book, &PhoneBook::willChangeValueForKey);
    QSignalSpy didChange(book, &PhoneBook::didChangeValueForKey);
    const auto entry = PhoneBookEntry::entryWithFirstName({}, {}, QStringLiteral("2"), true);
    book->addEntry(entry);
    QCOMPARE(book->allEntries().constLast(), entry);
    book->removeEntryForUniqueID(QStringLiteral("no such id")); // brackets, no change
    QCOMPARE(book->allEntries().size(), count + 1);
    book->removeEntryForUniqueID(entry->uniqueID());
    QCOMPARE(book->allEntries().size(), count);
    QVERIFY(!book->entryForUniqueID(entry->uniqueID()));
    QCOMPARE(willChange.size(), 6);
    QCOMPARE(didChange.size(), 6);
    // Within a call, allEntries closes before entriesByUniqueID.
    QCOMPARE(didChange.at(0).at(0).toString(), QStringLiteral("allEntries"));
    QCOMPARE(didChange.at(1).at(0).toString(), QStringLiteral("entriesByUniqueID"));

    // An entry added twice is in the list twice; its removal takes both out.
    book->addEntry(entry);
    book->addEntry(entry);
    QCOMPARE(book->allEntries().size(), count + 2);
    book->removeEntryForUniqueID(entry->uniqueID());
    QVERIFY(!book->allEntries().contains(entry));
    QCOMPARE(book->allEntries().size(), count);
}

// Tests run with a QCoreApplication, whose event loop serves the QTRY waits and queued
// notifications.
QTEST_GUILESS_MAIN(TestPhoneBook)
#include "tst_phonebook.moc"
