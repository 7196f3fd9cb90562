/*
 * Tests for the vCard reader and for the address book that reads a folder of vCard files. The
 * parsing tests pass bytes straight to VCardReader::read, then compare a one-line description of
 * each person and the list of problems it reports. Each table-driven slot has a _data twin that
 * adds rows, which the slot fetches. The folder tests write files into a QTemporaryDir, build an
 * ABAddressBook on that path, and wait for its loaded signal or poll people() until a timeout.
 * They count the default NotificationCenter's externally-changed posts that name the book, and use
 * LogCapture to check which files were logged as unreadable.
 */
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/addressbook/VCardReader.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads run on a worker and changes are read again after a short delay; under the sanitizers on
// a busy machine that takes several seconds.
constexpr int kReadTimeoutMs = 60000;

// describe compares each person's image data against a fresh call to this, so the samples and that
// check must use the same 4 by 2 image.
QByteArray pngBytes()
{
    return TestDocuments::pngBytes(4, 2);
}

// Fills in the photo placeholders of a sample: %PHOTO% (Base64 on one line) and %PHOTO76%
// (Base64 folded at 76 characters with a leading space, as vCard 2.1 writers do).
QByteArray sample(QByteArray text)
{
    // Each 76-character chunk is preceded by CRLF and a space, so the photo value begins on the
    // line after the property name. A 100-character Base64 becomes "\r\n " plus 76 characters,
    // then "\r\n " plus 24. Unfolding removes every CRLF-space pair and joins the chunks again.
    const QByteArray base64 = pngBytes().toBase64();
    QByteArray folded;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        folded += "\r\n " + base64.mid(i, 76);
    // Line endings are converted before the photo goes in. Converting afterwards would turn the
    // folded photo's own "\r\n" into "\r\r\n".
    text.replace("\n", "\r\n");
    text.replace("%PHOTO76%", folded);
    text.replace("%PHOTO%", base64);
    return text;
}

// Shortcut used for every single-text property the tests compare.
QString text(const ABPerson& person, const QString& property)
{
    return person.valueForProperty(property).toString();
}

// One line per person, so that a table row states everything read from a card.
QString describe(const ABPerson& person)
{
    // Ten fields joined by '|': id, first, middle and last name, organization, nickname, groups
    // joined by ',', the flags number, the photo state, and phones as label=value joined by ';'.
    // For example, the 3.0 sample starts "u-30|Anna|Maria Luise|Berg|". The photo state is "photo"
    // when the image equals pngBytes(), "-" when it is empty, and "other photo" otherwise.
    QStringList groups;
    for (const ABGroup& group : person.parentGroups())
        groups.append(group.valueForProperty(kABGroupNameProperty).toString());
    QStringList phones;
    // Phones are listed in index order, so the expected strings also check that numbers keep the
    // order they have in the card.
    const auto multi = person.valueForProperty(kABPhoneProperty).value<ABMultiValue>();
    for (int i = 0; i < multi.count(); ++i)
        phones.append(multi.labelAtIndex(i) + QLatin1Char('=') + multi.valueAtIndex(i));
    return QStringList{person.uniqueId(),
                       text(person, kABFirstNameProperty),
                       text(person, kABMiddleNameProperty),
                       text(person, kABLastNameProperty),
                       text(person, kABOrganizationProperty),
                       text(person, kABNicknameProperty),
                       groups.join(QLatin1Char(',')),
                       QString::number(person.valueForProperty(kABPersonFlags).toInt()),
                       person.imageData() == pngBytes() ? QStringLiteral("photo")
                       : person.imageData().isEmpty()   ? QStringLiteral("-")
                                                        : QStringLiteral("other photo"),
                       phones.join(QLatin1Char(';'))}
        .join(QLatin1Char('|'));
}

// The phone identifiers in index order, matched up in phoneIdsFollowNumbers to check that ids stay
// with their numbers across two reads.
QStringList phoneIds(const ABPerson& person)
{
    QStringList ids;
    const auto multi = person.valueForProperty(kABPhoneProperty).value<ABMultiValue>();
    for (int i = 0; i < multi.count(); ++i)
        ids.append(multi.identifierAtIndex(i));
    return ids;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // Parent folders are made first, so nested paths such as sub/deeper/a.VCF need one call. A
    // failed open or a short write returns false, which the callers check with QVERIFY.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A minimal 3.0 card with CRLF endings. The name fills the first N component, so text(person,
// kABLastNameProperty) returns it, and the number is typed CELL.
QByteArray card(const char* uid, const char* name, const char* tel)
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + uid + "\r\nN:" + name +
           ";;;;\r\nTEL;TYPE=CELL:" + tel + "\r\nEND:VCARD\r\n";
}

// Only externally-changed posts whose second argument is this book are counted. Other posts on the
// shared default center are ignored, so counts stay cumulative for the spy's lifetime.
int changeNotifications(const QSignalSpy& spy, ABAddressBook* book)
{
    int count = 0;
    for (const QList<QVariant>& args : spy)
        if (args.at(0).toString() == kABDatabaseChangedExternallyNotification &&
            args.at(1).value<QObject*>() == book)
            ++count;
    return count;
}

// The inotify instances this process holds: the user has only a few (often 128) for all programs.
int inotifyInstances()
{
    // Each entry in /proc/self/fd is a link, and an inotify descriptor's target names inotify.
    // readlink does not add a terminating NUL, so reading at most size - 1 bytes into the zeroed
    // buffer keeps the target terminated. A longer target is cut short, which does not hide the
    // short inotify name.
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 &&
            QByteArray(target).contains("inotify"))
            ++count;
    }
    return count;
}

// Last names in the book's order, so the comparisons also check that order.
QStringList lastNames(const QList<ABPerson>& people)
{
    QStringList names;
    for (const ABPerson& person : people)
        names.append(text(person, kABLastNameProperty));
    return names;
}

} // namespace

// QTest runs each private slot as a test function. A slot ending in _data supplies rows, and QTest
// runs the slot of the same name once for each row.
class TestAddressBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsEachVersion_data();
    void readsEachVersion();
    void namedCharsets_data();
    void namedCharsets();
    void labelsFromTypes_data();
    void labelsFromTypes();
    void badInput_data();
    void badInput();
    void repeatedUidsTakeTheNextFreeSuffix();
    void idsWithoutUidAreStable();
    void phoneIdsFollowNumbers();
    void readsFolderAndLogsBadFiles();
    void announcesOneChangePerBurst();
    void folderThatAppearsLater();
    void firstReadIsOffTheMainThread();
    void hostileFilesAreSkipped_data();
    void hostileFilesAreSkipped();
    void watchesFoldersNotFiles();
    void foldersBeyondTheBudgetAreLeftOut();
};

void TestAddressBook::readsEachVersion_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");

    // The 2.1 row tests several things at once. A quoted-printable line ending in '=' continues on
    // the next line, giving "Jürgen". The blank line must not end the card before UID. Only the
    // first ORG component becomes the organization. Bare types map to labels: CELL;VOICE gives
    // mobile and WORK;FAX gives work fax.
    QTest::newRow("2.1 quoted-printable, charset, bare types, folded Base64 photo")
        << sample("BEGIN:VCARD\n"
                  "VERSION:2.1\n"
                  "N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:M=FCller;J=FC=\n"
                  "rgen;;;\n"
                  "ORG;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:B=C3=A4ckerei;Vertrieb\n"
                  "TEL;CELL;VOICE:+49 170 1234567\n"
                  "TEL;WORK;FAX:030 12345-99\n"
                  "TEL;HOME:030 7654321\n"
                  "PHOTO;ENCODING=BASE64;TYPE=PNG:%PHOTO76%\n"
                  "\n"
                  "UID:u-21\n"
                  "END:VCARD\n")
        << QStringList{QStringLiteral("u-21|Jürgen||Müller|Bäckerei|||0|photo|mobile=+49 170 "
                                      "1234567;work fax=030 12345-99;home=030 7654321")};
    // In the 3.0 row, escaped ',' and ';' in ORG come out literally. The two additional names in N
    // are joined by a space. CATEGORIES split into groups only at unescaped commas.
    // X-ABShowAs:COMPANY sets flags to 1. A lower-case, folded TEL is still read. Each
    // itemN.X-ABLabel names the TEL of the same item: the standard pager label maps to pager, and
    // "Zentrale" is kept as it is.
    QTest::newRow("3.0 folding, escapes, TYPE spellings, item labels, categories")
        << sample("BEGIN:VCARD\n"
                  "VERSION:3.0\n"
                  "UID:u-30\n"
                  "N:Berg;Anna;Maria,Luise;Dr.;\n"
                  "FN:Dr. Anna Berg\n"
                  "ORG:Nordlicht\\, Berg \\; Co;Einkauf\n"
                  "NICKNAME:Anni\n"
                  "CATEGORIES:Friends,Work\\, Team\n"
                  "X-ABShowAs:COMPANY\n"
                  "TEL;TYPE=CELL,VOICE:+49 170 555\n"
                  "tel;type=WORK;type=pref:+49 30 12\n"
                  " 345\n"
                  "item1.TEL:+49 30 999\n"
                  "item1.X-ABLabel:_$!<Pager>!$_\n"
                  "item2.TEL:0800 111\n"
                  "item2.X-ABLabel:Zentrale\n"
                  "PHOTO;ENCODING=b;TYPE=PNG:%PHOTO%\n"
                  "END:VCARD\n")
        << QStringList{QStringLiteral("u-30|Anna|Maria Luise|Berg|Nordlicht, Berg ; Co|Anni|"
                                      "Friends,Work, Team|1|photo|mobile=+49 170 555;work=+49 30 "
                                      "12345;pager=+49 30 999;Zentrale=0800 111")};
    // The 4.0 row has two cards. In the first, KIND:org sets flags to 1, and FN fills the
    // organization because there is no N. The tel: prefix is dropped from URI values, a quoted
    // TYPE list is split, and a data: URI carries the photo. The two cards come back as two people
    // in file order, and the second, with no photo, shows "-".
    QTest::newRow("4.0 kind org, tel URIs, quoted types, data URI photo, two cards")
        << sample("BEGIN:VCARD\n"
                  "VERSION:4.0\n"
                  "UID:urn:uuid:0b3c1d2e-0000-4000-8000-000000000001\n"
                  "KIND:org\n"
                  "FN:Nordlicht AG\n"
                  "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+49-30-12345\n"
                  "TEL;TYPE=fax,home:tel:+49-30-12399\n"
                  "PHOTO:data:image/png;base64,%PHOTO%\n"
                  "END:VCARD\n"
                  "BEGIN:VCARD\n"
                  "VERSION:4.0\n"
                  "UID:u-40b\n"
                  "FN:Kai\n"
                  "TEL;TYPE=main:+49 40 1\n"
                  "END:VCARD\n")
        << QStringList{QStringLiteral("urn:uuid:0b3c1d2e-0000-4000-8000-000000000001||||"
                                      "Nordlicht AG|||1|photo|work=+49-30-12345;home fax=+49-30-"
                                      "12399"),
                       QStringLiteral("u-40b|Kai||||||0|-|main=+49 40 1")};
    // The UTF-8 byte-order mark before BEGIN:VCARD has to be skipped for the card to be found, and
    // the name is still read as UTF-8.
    QTest::newRow("UTF-8 byte-order mark")
        << sample("\xEF\xBB\xBF"
                  "BEGIN:VCARD\nVERSION:3.0\nUID:u-bom\nN:B\xC3\xA4r;Jan;;;\n"
                  "END:VCARD\n")
        << QStringList{QStringLiteral("u-bom|Jan||Bär||||0|-|")};
    // A tab folds a line as well as a space does, and quoted-printable hex is accepted in lower
    // case.
    QTest::newRow("tab folding, lower-case quoted-printable hex")
        << sample("BEGIN:VCARD\nVERSION:2.1\nUID:u-tab\n"
                  "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:B=c3=a4r;Jan;;;\n"
                  "TEL;WORK:+49 30 12\n\t345\nEND:VCARD\n")
        << QStringList{QStringLiteral("u-tab|Jan||Bär||||0|-|work=+49 30 12345")};
    // Everything after ';' in a tel: URI is dropped, so ext and phone-context are not part of the
    // number. The untyped number is labelled other.
    QTest::newRow("tel URI parameters left out")
        << sample("BEGIN:VCARD\nVERSION:4.0\nUID:u-ext\n"
                  "TEL;VALUE=uri:tel:+1-555-555-5555;ext=5555\n"
                  "TEL;VALUE=uri;TYPE=work:tel:5555;phone-context=+1-555-555\nEND:VCARD\n")
        << QStringList{QStringLiteral("u-ext|||||||0|-|other=+1-555-555-5555;work=5555")};
}

// Every row in this table must read without any problem being reported.
void TestAddressBook::readsEachVersion()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    const VCardReader::Result result = VCardReader::read(data, QStringLiteral("a.vcf"));
    QStringList described;
    for (const ABPerson& person : result.persons)
        described.append(describe(person));
    QCOMPARE(described, expected);
    QCOMPARE(result.problems, QStringList());
}

void TestAddressBook::namedCharsets_data()
{
    // The problem column holds the single problem expected, or is empty when none is expected. The
    // last row shows that an unknown charset still yields the expected name but is reported by
    // name.
    QTest::addColumn<QByteArray>("nameLine");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("problem");

    QTest::newRow("Windows-1252, quoted-printable")
        << QByteArray("N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:=8E=E1k;;;;")
        << QStringLiteral("Žák") << QString();
    QTest::newRow("ISO-8859-2") << QByteArray("N;CHARSET=ISO-8859-2:\xAE\xE1k;;;;")
                                << QStringLiteral("Žák") << QString();
    QTest::newRow("ISO-8859-15") << QByteArray("N;CHARSET=iso-8859-15:\xA4uro;;;;")
                                 << QStringLiteral("€uro") << QString();
    QTest::newRow("KOI8-R") << QByteArray("N;CHARSET=KOI8-R:\xF0\xC5\xD4\xD2\xCF\xD7;;;;")
                            << QStringLiteral("Петров") << QString();
    QTest::newRow("Shift_JIS") << QByteArray("N;CHARSET=Shift_JIS:\x8E\x52\x93\x63;;;;")
                               << QStringLiteral("山田") << QString();
    QTest::newRow("unknown charset read as before")
        << QByteArray("N;CHARSET=X-NO-SUCH-SET:M\xFCller;;;;") << QStringLiteral("Müller")
        << QStringLiteral("unknown charset X-NO-SUCH-SET");
}

void TestAddressBook::namedCharsets()
{
    QFETCH(QByteArray, nameLine);
    QFETCH(QString, lastName);
    QFETCH(QString, problem);
    // Only the N line changes between rows. It sits in a fixed 2.1 card with CRLF endings, so the
    // charset handling is all that is tested.
    const VCardReader::Result result = VCardReader::read("BEGIN:VCARD\r\nVERSION:2.1\r\nUID:u\r\n" +
                                                             nameLine + "\r\nEND:VCARD\r\n",
                                                         QStringLiteral("c.vcf"));
    QCOMPARE(result.persons.size(), 1);
    QCOMPARE(text(result.persons.first(), kABLastNameProperty), lastName);
    QCOMPARE(result.problems, problem.isEmpty() ? QStringList() : QStringList{problem});
}

void TestAddressBook::labelsFromTypes_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("explicitLabel");
    QTest::addColumn<QString>("expected");
    const QString none;
    // How types become labels: cell beats work, fax alone is work fax, and voice or pref alone
    // fall back to other. An explicit standard label in the _$!<...>!$_ form overrides the types,
    // and any other explicit label is used as it stands.
    QTest::newRow("cell") << QStringList{"cell"} << none << "mobile";
    QTest::newRow("mobile") << QStringList{"mobile"} << none << "mobile";
    QTest::newRow("iphone") << QStringList{"iphone", "cell"} << none << "mobile";
    QTest::newRow("cell and work") << QStringList{"cell", "work"} << none << "mobile";
    QTest::newRow("work") << QStringList{"work", "voice"} << none << "work";
    QTest::newRow("home") << QStringList{"home"} << none << "home";
    QTest::newRow("work fax") << QStringList{"work", "fax"} << none << "work fax";
    QTest::newRow("home fax") << QStringList{"fax", "home"} << none << "home fax";
    QTest::newRow("fax alone") << QStringList{"fax"} << none << "work fax";
    QTest::newRow("pager") << QStringList{"pager"} << none << "pager";
    QTest::newRow("main") << QStringList{"main"} << none << "main";
    QTest::newRow("voice") << QStringList{"voice", "pref"} << none << "other";
    QTest::newRow("no type") << QStringList{} << none << "other";
    QTest::newRow("standard label") << QStringList{"cell"} << "_$!<HomeFAX>!$_"
                                    << "home fax";
    QTest::newRow("own label") << QStringList{"cell"} << "Ferienhaus"
                               << "Ferienhaus";
}

void TestAddressBook::labelsFromTypes()
{
    QFETCH(QStringList, types);
    QFETCH(QString, explicitLabel);
    QFETCH(QString, expected);
    QCOMPARE(VCardReader::labelForTypes(types, explicitLabel), expected);
    QCOMPARE(ABLocalizedPropertyOrLabel(expected), expected); // English: the label itself
}

void TestAddressBook::badInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("persons");
    QTest::addColumn<QString>("firstPerson");
    QTest::addColumn<QString>("problem");

    // The explicit length keeps the embedded NUL bytes, which a plain C string would cut off at
    // the first NUL.
    QTest::newRow("not a vCard") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16) << 0 << ""
                                 << "no vCard found";
    // Empty input gives no people and no problem, unlike non-vCard bytes, which report "no vCard
    // found".
    QTest::newRow("empty file") << QByteArray() << 0 << ""
                                << "";
    // The card read so far is kept even though END never comes, and the missing END is reported.
    QTest::newRow("unterminated card")
        << sample("BEGIN:VCARD\nVERSION:3.0\nUID:u1\nN:Berg;Anna;;;\nTEL:123\n") << 1
        << "u1|Anna||Berg||||0|-|other=123"
        << "card without END";
    QTest::newRow("undecodable photo, next card still read")
        << sample("BEGIN:VCARD\nUID:u1\nTEL:1\nPHOTO;ENCODING=b:!!!not base64!!!\nEND:VCARD\n"
                  "BEGIN:VCARD\nUID:u2\nTEL:2\nEND:VCARD\n")
        << 2 << "u1|||||||0|-|other=1"
        << "undecodable photo";
    // A PHOTO given as a file URI is not opened: the person has no photo, and no problem is
    // reported.
    QTest::newRow("photo reference is not followed")
        << sample("BEGIN:VCARD\nUID:u1\nPHOTO;VALUE=uri:file:///etc/passwd\nEND:VCARD\n") << 1
        << "u1|||||||0|-|"
        << "";
    QTest::newRow("card without TEL")
        << sample("BEGIN:VCARD\nUID:u1\nN:Berg;;;;\nEND:VCARD\n") << 1 << "u1|||Berg||||0|-|"
        << "";
    // The card nested under AGENT does not become a person, and its TEL:9 is not added to the
    // outer card, which keeps only other=1.
    QTest::newRow("embedded agent card")
        << sample("BEGIN:VCARD\nVERSION:2.1\nUID:u1\nAGENT:\nBEGIN:VCARD\nUID:agent\nTEL:9\n"
                  "END:VCARD\nTEL:1\nEND:VCARD\n")
        << 1 << "u1|||||||0|-|other=1"
        << "";
    // A second BEGIN inside an open card ends the first card, which is kept and reported, and
    // starts the next one.
    QTest::newRow("unterminated card, next card still read")
        << sample("BEGIN:VCARD\nUID:u1\nTEL:1\nBEGIN:VCARD\nUID:u2\nTEL:2\nEND:VCARD\n") << 2
        << "u1|||||||0|-|other=1"
        << "card without END";
    QTest::newRow("line without colon")
        << sample("BEGIN:VCARD\nUID:u1\nthis is no property\nTEL:1\nEND:VCARD\n") << 1
        << "u1|||||||0|-|other=1"
        << "unreadable line";
    // One byte over the limit is enough. Only that line is skipped, and the TEL after it is still
    // read.
    const QByteArray overlong(VCardReader::kMaxLineBytes + 1, 'x');
    QTest::newRow("overlong line skipped, the rest of the card read")
        << sample("BEGIN:VCARD\nUID:u1\nNOTE:" + overlong + "\nTEL:1\nEND:VCARD\n") << 1
        << "u1|||||||0|-|other=1"
        << QStringLiteral("line longer than %1 bytes").arg(VCardReader::kMaxLineBytes);
    // The NOTE is built from 999-byte pieces joined by folds until it is 20000 bytes past the
    // limit. The single expected problem shows that the limit applies to the unfolded line and
    // that the lines after it are still read.
    QByteArray folded = "NOTE:";
    while (folded.size() < VCardReader::kMaxLineBytes + 20000)
        folded += QByteArray(999, 'y') + "\n ";
    QTest::newRow("overlong folded line skipped")
        << sample("BEGIN:VCARD\nUID:u1\n" + folded + "z\nTEL:1\nEND:VCARD\n") << 1
        << "u1|||||||0|-|other=1"
        << QStringLiteral("line longer than %1 bytes").arg(VCardReader::kMaxLineBytes);
    // kMaxCards + 3 cards, each with its own UID. Exactly kMaxCards come back, the first is u0,
    // and one problem names the limit.
    QByteArray manyCards;
    for (qsizetype i = 0; i < VCardReader::kMaxCards + 3; ++i)
        manyCards += "BEGIN:VCARD\r\nUID:u" + QByteArray::number(i) + "\r\nTEL:1\r\nEND:VCARD\r\n";
    QTest::newRow("more cards than one file may hold")
        << manyCards << int(VCardReader::kMaxCards) << "u0|||||||0|-|other=1"
        << QStringLiteral("more than %1 cards, the rest left out").arg(VCardReader::kMaxCards);
    // Both cards are kept with different ids: the first keeps u1, and the repeat is reported.
    QTest::newRow("repeated UID gets its own id")
        << sample("BEGIN:VCARD\nUID:u1\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nUID:u1\nTEL:2\nEND:VCARD\n")
        << 2 << "u1|||||||0|-|other=1"
        << "repeated UID";
}

void TestAddressBook::badInput()
{
    QFETCH(QByteArray, data);
    QFETCH(int, persons);
    QFETCH(QString, firstPerson);
    QFETCH(QString, problem);
    const VCardReader::Result result = VCardReader::read(data, QStringLiteral("bad.vcf"));
    QCOMPARE(result.persons.size(), persons);
    if (persons > 0)
        QCOMPARE(describe(result.persons.first()), firstPerson);
    QCOMPARE(result.problems, problem.isEmpty() ? QStringList() : QStringList{problem});
    // In every row, each person in the result must have a different id.
    QSet<QString> ids;
    for (const ABPerson& person : result.persons)
        ids.insert(person.uniqueId());
    QCOMPARE(ids.size(), result.persons.size());
}

void TestAddressBook::repeatedUidsTakeTheNextFreeSuffix()
{
    // Tracing the expected ids: the third card's u1 is taken and #2 belongs to card two, so it
    // gets u1#3. The fourth finds #2 and #3 taken and gets u1#4. The fifth's own u1#3 is already
    // taken, so it gets the suffix u1#3#2.
    QByteArray cards;
    for (const char* uid : {"u1", "u1#2", "u1", "u1", "u1#3"})
        cards += QByteArray("BEGIN:VCARD\r\nUID:") + uid + "\r\nEND:VCARD\r\n";
    QStringList ids;
    for (const ABPerson& person : VCardReader::read(cards, QStringLiteral("u.vcf")).persons)
        ids.append(person.uniqueId());
    QCOMPARE(ids, (QStringList{"u1", "u1#2", "u1#3", "u1#4", "u1#3#2"}));
}

void TestAddressBook::idsWithoutUidAreStable()
{
    // Two identical cards without UID must get different, non-empty ids. The same bytes read again
    // under the same file name must give the same ids, and another file name must give different
    // ones.
    const QByteArray twoSame = sample("BEGIN:VCARD\nN:Berg;Anna;;;\nTEL:1\nEND:VCARD\n"
                                      "BEGIN:VCARD\nN:Berg;Anna;;;\nTEL:1\nEND:VCARD\n");
    const auto first = VCardReader::read(twoSame, QStringLiteral("a.vcf"));
    const auto again = VCardReader::read(twoSame, QStringLiteral("a.vcf"));
    const auto otherFile = VCardReader::read(twoSame, QStringLiteral("b.vcf"));
    QCOMPARE(first.persons.size(), 2);
    QVERIFY(!first.persons.at(0).uniqueId().isEmpty());
    QVERIFY(first.persons.at(0).uniqueId() != first.persons.at(1).uniqueId());
    QCOMPARE(again.persons.at(0).uniqueId(), first.persons.at(0).uniqueId());
    QCOMPARE(again.persons.at(1).uniqueId(), first.persons.at(1).uniqueId());
    QVERIFY(otherFile.persons.at(0).uniqueId() != first.persons.at(0).uniqueId());
}

void TestAddressBook::phoneIdsFollowNumbers()
{
    // Before the change there are three numbers, the last two written the same, and all three get
    // distinct ids. In the second read, "0800 3" is new and gets a new id. "030-2" keeps the id of
    // the first "030 2", and "+49 (170) 1" keeps the id of "+49 170 1", although labels, spaces
    // and brackets have changed.
    const auto before = VCardReader::read(
        sample("BEGIN:VCARD\nUID:p\nTEL;TYPE=CELL:+49 170 1\nTEL:030 2\nTEL:030 2\nEND:VCARD\n"),
        QStringLiteral("p.vcf"));
    // Relabelled and reformatted, one number gone, one added: the kept numbers keep their ids.
    const auto after = VCardReader::read(
        sample("BEGIN:VCARD\nUID:p\nTEL:0800 3\nTEL;TYPE=WORK:030-2\nTEL;TYPE=HOME:+49 (170) "
               "1\nEND:VCARD\n"),
        QStringLiteral("p.vcf"));
    const QStringList idsBefore = phoneIds(before.persons.first());
    const QStringList idsAfter = phoneIds(after.persons.first());
    QCOMPARE(QSet<QString>(idsBefore.cbegin(), idsBefore.cend()).size(), 3);
    QVERIFY(!idsBefore.contains(idsAfter.at(0)));
    QCOMPARE(idsAfter.at(1), idsBefore.at(1));
    QCOMPARE(idsAfter.at(2), idsBefore.at(0));
}

void TestAddressBook::readsFolderAndLogsBadFiles()
{
    QTemporaryDir dir;
    // .hidden and notes.txt must be left out. a.VCF is read despite its upper-case extension, and
    // sub/c.vcf repeats the UID of sub/deeper/a.VCF.
    QVERIFY(writeFile(dir.filePath("b.vcf"), card("u-b", "Berg", "1")));
    QVERIFY(writeFile(dir.filePath("sub/deeper/a.VCF"), card("u-a", "Adler", "2")));
    QVERIFY(writeFile(dir.filePath("sub/c.vcf"), card("u-a", "Copy", "3"))); // repeated UID
    QVERIFY(writeFile(dir.filePath(".hidden/h.vcf"), card("u-h", "Hidden", "4")));
    QVERIFY(writeFile(dir.filePath("notes.txt"), card("u-t", "Text", "5")));
    QVERIFY(writeFile(dir.filePath("broken.vcf"), QByteArray("BEGIN:VCARD\nUID:u-x\nTEL:6\n")));
    QVERIFY(writeFile(dir.filePath("garbage.vcf"), QByteArray(500, '\xff')));

    LogCapture log;
    ABAddressBook book(dir.path());
    // The spy is made after the constructor. This works because loaded comes later from the event
    // loop, as firstReadIsOffTheMainThread checks.
    QVERIFY(QSignalSpy(&book, &ABAddressBook::loaded).wait(kReadTimeoutMs));
    QStringList described;
    for (const ABPerson& person : book.people())
        described.append(person.uniqueId() + QLatin1Char(' ') + text(person, kABLastNameProperty));
    // People follow the sorted relative paths of their files: b.vcf, broken.vcf, garbage.vcf
    // (which has no card), sub/c.vcf, then sub/deeper/a.VCF. So the repeated UID is suffixed on
    // the later file. broken.vcf still gives its unnamed card even though it is logged.
    QCOMPARE(described, (QStringList{"u-b Berg", "u-x ", "u-a Copy", "u-a#2 Adler"}));
    // One log line for each bad file, in the order the files are read.
    QCOMPARE(log.lines().size(), 2);
    QVERIFY(log.lines().at(0).contains(dir.filePath("broken.vcf")));
    QVERIFY(log.lines().at(1).contains(dir.filePath("garbage.vcf")));
}

void TestAddressBook::announcesOneChangePerBurst()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("anna.vcf"), card("anna", "Berg", "1")));
    QVERIFY(writeFile(dir.filePath("sub/kai.vcf"), card("kai", "Adler", "2")));
    ABAddressBook book(dir.path());
    // The spy is made only after the first read is done, so the first-read notification is not
    // counted here.
    QTRY_COMPARE_WITH_TIMEOUT(book.people().size(), 2, kReadTimeoutMs);
    QSignalSpy spy(NotificationCenter::defaultCenter(), &NotificationCenter::posted);

    // In place, a new file in a subfolder, and a renamed-over file, all in one burst.
    QVERIFY(writeFile(dir.filePath("anna.vcf"), card("anna", "Berg", "11")));
    QVERIFY(writeFile(dir.filePath("sub/new.vcf"), card("new", "Neu", "3")));
    QVERIFY(writeFile(dir.filePath("sub/kai.tmp"), card("kai", "Adler-Kern", "2")));
    // QFile::rename does not replace an existing file, so the fallback removes the old kai.vcf
    // first. Either way the burst ends with a replaced file.
    QVERIFY(QFile::rename(dir.filePath("sub/kai.tmp"), dir.filePath("sub/kai.vcf")) ||
            (QFile::remove(dir.filePath("sub/kai.vcf")) &&
             QFile::rename(dir.filePath("sub/kai.tmp"), dir.filePath("sub/kai.vcf"))));
    QTRY_COMPARE_WITH_TIMEOUT(book.people().size(), 3, kReadTimeoutMs);
    // Three changes made back to back must lead to one notification, not one per file.
    QCOMPARE(changeNotifications(spy, &book), 1);
    const QList<ABPerson> people = book.people();
    // Index 1 is sub/kai.vcf in path order (anna.vcf, sub/kai.vcf, sub/new.vcf), and it must now
    // have the name from the replaced file.
    QCOMPARE(text(people.at(1), kABLastNameProperty), QStringLiteral("Adler-Kern"));
    QCOMPARE(people.at(0).valueForProperty(kABPhoneProperty).value<ABMultiValue>().valueAtIndex(0),
             QStringLiteral("11"));

    // Removal.
    QVERIFY(QFile::remove(dir.filePath("anna.vcf")));
    QTRY_COMPARE_WITH_TIMEOUT(book.people().size(), 2, kReadTimeoutMs);
    // The count is cumulative: one notification for the burst and one for the removal.
    QCOMPARE(changeNotifications(spy, &book), 2);

    // A new subfolder with a file in it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("later")));
    QVERIFY(writeFile(dir.filePath("later/x.vcf"), card("x", "X", "9")));
    // The folder did not exist at the first read, so it must be picked up when it appears for
    // x.vcf to be found.
    QTRY_COMPARE_WITH_TIMEOUT(book.people().size(), 3, kReadTimeoutMs);
}

void TestAddressBook::folderThatAppearsLater()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("contacts"));
    // The folder does not exist yet. The book still finishes loading, with no people, and must
    // notice the folder when it is created.
    ABAddressBook book(folder);
    QVERIFY(QSignalSpy(&book, &ABAddressBook::loaded).wait(kReadTimeoutMs));
    QCOMPARE(book.people().size(), 0);
    QSignalSpy spy(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + QStringLiteral("/a.vcf"), card("a", "A", "1")));
    QTRY_COMPARE_WITH_TIMEOUT(book.people().size(), 1, kReadTimeoutMs);
    // Creating the folder and writing the file lead to a single notification.
    QCOMPARE(changeNotifications(spy, &book), 1);
}

void TestAddressBook::firstReadIsOffTheMainThread()
{
    QTemporaryDir dir;
    for (const char* name : {"a", "b", "c"})
        QVERIFY(writeFile(dir.filePath(QLatin1String(name) + QLatin1String(".vcf")),
                          card(name, name, "1")));
    // The spy exists before the book, so this time the first read's notification is counted.
    QSignalSpy spy(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    ABAddressBook book(dir.path());
    // The constructor only starts the read: the window it is made for goes on meanwhile.
    QVERIFY(!book.isLoaded());
    QVERIFY(book.people().isEmpty());
    QSignalSpy loaded(&book, &ABAddressBook::loaded);
    QVERIFY(loaded.wait());
    QVERIFY(book.isLoaded());
    QCOMPARE(lastNames(book.people()), (QStringList{"a", "b", "c"}));
    // The people found are announced like any later change.
    QCOMPARE(changeNotifications(spy, &book), 1);
}

// The .vcf names used by each row: an endless device behind a link, a FIFO that has no writer, a
// sparse file one byte over the size limit, and a link to /proc.
void TestAddressBook::hostileFilesAreSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("larger than a card file may be") << "large";
    QTest::newRow("link to a folder of the system") << "folder";
}

void TestAddressBook::hostileFilesAreSkipped()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("good.vcf"), card("good", "Good", "1")));
    const QString hostile = dir.filePath("hostile.vcf");
    if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostile));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks while it has no writer, so the book must not end up
        // waiting on it.
        QCOMPARE(::mkfifo(QFile::encodeName(hostile).constData(), 0600), 0);
    } else if (kind == QLatin1String("large")) {
        QFile file(hostile); // sparse: no disk is used
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(ABAddressBook::kMaxFileBytes + 1));
    } else {
        QVERIFY(QFile::link(QStringLiteral("/proc"), hostile));
    }

    LogCapture log;
    ABAddressBook book(dir.path());
    QVERIFY(QSignalSpy(&book, &ABAddressBook::loaded).wait(kReadTimeoutMs));
    QCOMPARE(lastNames(book.people()), QStringList{"Good"});
    // Filtering on the exact message plus the path counts only the log lines about the hostile
    // file.
    const QStringList skipped =
        log.lines().filter(QStringLiteral("Could not read vCard file at path: ") + hostile);
    // A link to a folder is a folder, which the book does not enter through a link.
    QCOMPARE(skipped.size(), kind == QLatin1String("folder") ? 0 : 1);
}

void TestAddressBook::watchesFoldersNotFiles()
{
    QTemporaryDir dir;
    // 600 cards spread by i % 3: i = 0 goes to the top folder, i = 4 to sub1/p4.vcf, i = 5 to
    // sub2/p5.vcf, which gives 200 in each folder.
    for (int i = 0; i < 600; ++i) {
        const QByteArray id = "p" + QByteArray::number(i);
        const QString folder = i % 3 == 0 ? QString() : QStringLiteral("sub%1/").arg(i % 3);
        QVERIFY(writeFile(dir.filePath(folder + QString::fromLatin1(id) + QLatin1String(".vcf")),
                          card(id.constData(), id.constData(), "1")));
    }
    const int before = inotifyInstances();
    ABAddressBook book(dir.path());
    QVERIFY(QSignalSpy(&book, &ABAddressBook::loaded).wait(kReadTimeoutMs));
    QCOMPARE(book.people().size(), 600);
    QStringList watched = book.watchedFolders();
    watched.sort();
    // Only the three folders are watched, not the 600 files. At most one new inotify instance is
    // allowed, since each user has only a limited number of instances.
    QCOMPARE(watched, (QStringList{dir.path(), dir.filePath("sub1"), dir.filePath("sub2")}));
    QVERIFY(inotifyInstances() - before <= 1);

    // A file written in place is still seen through its folder.
    QSignalSpy spy(NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    // p2 is in sub2, and the change is seen only through the watch on sub2.
    QVERIFY(writeFile(dir.filePath("sub2/p2.vcf"), card("p2", "Changed", "1")));
    QTRY_VERIFY_WITH_TIMEOUT(lastNames(book.people()).contains(QStringLiteral("Changed")),
                             kReadTimeoutMs);
    QCOMPARE(changeNotifications(spy, &book), 1);
}

void TestAddressBook::foldersBeyondTheBudgetAreLeftOut()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("top.vcf"), card("top", "Top", "1")));
    // kMaxFolders + 20 subfolders, zero-padded to five digits (7 gives f00007), so that name order
    // matches number order.
    for (int i = 0; i < ABAddressBook::kMaxFolders + 20; ++i)
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'))));
    QVERIFY(writeFile(dir.filePath("f00000/near.vcf"), card("near", "Near", "1")));
    // far.vcf sits in folder number kMaxFolders + 10, past the budget, while near.vcf sits in
    // f00000, the first folder.
    const QString far =
        QStringLiteral("f%1/far.vcf").arg(ABAddressBook::kMaxFolders + 10, 5, 10, QLatin1Char('0'));
    QVERIFY(writeFile(dir.filePath(far), card("far", "Far", "1")));
    LogCapture log;
    ABAddressBook book(dir.path());
    QVERIFY(QSignalSpy(&book, &ABAddressBook::loaded).wait(kReadTimeoutMs));
    // Exactly kMaxFolders are watched: the budget is filled but not exceeded.
    QCOMPARE(book.watchedFolders().size(), ABAddressBook::kMaxFolders);
    // Only files in folders within the budget are read. The order follows the paths,
    // "f00000/near.vcf" before "top.vcf", and the skipped folders are logged once in total.
    QCOMPARE(lastNames(book.people()), (QStringList{"Near", "Top"}));
    QCOMPARE(log.lines().filter(QStringLiteral("folders; the rest is not read")).size(), 1);
}

QTEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
