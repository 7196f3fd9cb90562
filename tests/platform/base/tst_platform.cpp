/*
 * Tests the platform layer's small services. Folder bookmarks resolve only while the folder exists
 * and refuse any other record. Registered defaults give way to stored values, and host settings
 * accept nothing beyond a host and port. Queued notifications coalesce, log lines stay one bounded
 * line, file name bytes round-trip through a string, and dates, times and amounts follow the
 * locale. Several tests share the process-wide UserDefaults, so the host-setting tests remove the
 * keys they set, leaving later tests with the built-in values.
 */
#include "platform/InstallationSettings.h"
#include "platform/LocaleFormats.h"
#include "platform/NativeFileName.h"
#include "platform/NotificationCenter.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Qt Test runs each private slot as a test in declaration order; a slot named X_data fills the
// table that X then runs once for each row.
class TestPlatform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bookmarkResolvesWhileFolderExists();
    void bookmarkRefusesForeignData_data();
    void bookmarkRefusesForeignData();
    void registeredDefaultsYieldToStoredValues();
    void installationSettingsHaveDefaults();
    void hostSettingsRefuseMoreThanAHost_data();
    void hostSettingsRefuseMoreThanAHost();
    void queuedNotificationsCoalesce();
    void logCaptureSeesBothStreams();
    void logLinesStayOneLine_data();
    void logLinesStayOneLine();
    void fileNameBytesSurviveAString_data();
    void fileNameBytesSurviveAString();
    void localeForms_data();
    void localeForms();
};

// The folder name holds quotes and blanks, so the bookmark data must carry them unchanged for the
// resolved path to compare equal.
void TestPlatform::bookmarkResolvesWhileFolderExists()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("with \"quotes\" and blanks"));
    QVERIFY(QDir().mkpath(folder));
    const QByteArray data = SecurityScopedBookmark::bookmarkDataForFolder(folder);
    QString error;
    QCOMPARE(SecurityScopedBookmark::resolve(data, &error), folder);
    QVERIFY(error.isEmpty());
    QVERIFY(QDir(folder).removeRecursively());
    // The same data no longer resolves once the folder is gone: resolve returns an empty string
    // and fills the error text.
    QVERIFY(SecurityScopedBookmark::resolve(data, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

// Each row is data resolve must refuse: nothing at all, bytes that are not JSON, JSON without the
// bookmark type, a version above 1, and a path that is not absolute.
void TestPlatform::bookmarkRefusesForeignData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not json") << QByteArray("\x01\x02garbage");
    QTest::newRow("other record") << QByteArray(R"({"path":"/tmp"})");
    QTest::newRow("future version")
        << QByteArray(R"({"type":"ormelind-folder-bookmark","version":2,"path":"/tmp"})");
    QTest::newRow("relative path")
        << QByteArray(R"({"type":"ormelind-folder-bookmark","version":1,"path":"tmp"})");
}

// resolve is called without an error pointer here, so a refusal must not depend on one being
// given.
void TestPlatform::bookmarkRefusesForeignData()
{
    QFETCH(QByteArray, data);
    QVERIFY(SecurityScopedBookmark::resolve(data).isEmpty());
}

// A registered default answers reads until a value is stored for the key, and answers again once
// that value is removed; a value that comes only from registration does not count as stored.
void TestPlatform::registeredDefaultsYieldToStoredValues()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("saveSendDocument"), true}});
    QVERIFY(defaults.boolForKey(QStringLiteral("saveSendDocument")));
    QVERIFY(!defaults.isStoredForKey(QStringLiteral("saveSendDocument")));
    defaults.setObject(false, QStringLiteral("saveSendDocument"));
    QVERIFY(!defaults.boolForKey(QStringLiteral("saveSendDocument")));
    defaults.removeObjectForKey(QStringLiteral("saveSendDocument"));
    QVERIFY(defaults.boolForKey(QStringLiteral("saveSendDocument")));

    // A zero byte and a high byte check that binary data comes back from dataForKey byte for byte
    // after synchronize.
    const QByteArray binary("\x00\xff\x10", 3);
    defaults.setObject(binary, QStringLiteral("blob"));
    defaults.synchronize();
    QCOMPARE(defaults.dataForKey(QStringLiteral("blob")), binary);
    // A key never set has no object and reads as a null string, not as an error.
    QVERIFY(!defaults.hasObjectForKey(QStringLiteral("absent")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("absent")), QString());
}

// The host and SIP domain have built-in values and the CA certificate path has none; a stored host
// replaces the built-in one, and the key is removed so later tests see the default again.
void TestPlatform::installationSettingsHaveDefaults()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QVERIFY(!InstallationSettings::xmlRpcHost().isEmpty());
    QVERIFY(!InstallationSettings::sipDomain().isEmpty());
    QVERIFY(InstallationSettings::caCertificatePath().isEmpty());
    defaults.setObject(QStringLiteral("127.0.0.1:8443"),
                       QLatin1String(InstallationSettings::kXmlRpcHostKey));
    QCOMPARE(InstallationSettings::xmlRpcHost(), QStringLiteral("127.0.0.1:8443"));
    defaults.removeObjectForKey(QLatin1String(InstallationSettings::kXmlRpcHostKey));
}

// A bare host, a host with a port or a bracketed IPv6 address with a port is used as given; a
// value with user info, a path or a query is ignored and logs the text in the logged column.
void TestPlatform::hostSettingsRefuseMoreThanAHost_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("logged");
    QTest::newRow("host") << "fax.example.net" << true << "";
    QTest::newRow("host and port") << "127.0.0.1:8443" << true << "";
    QTest::newRow("IPv6 address and port") << "[::1]:8443" << true << "";
    QTest::newRow("user and password")
        << "demo:s3cret@fax.example.net" << false << "the password belongs in the keyring";
    QTest::newRow("user alone") << "demo@fax.example.net:8443" << false
                                << "the password belongs in the keyring";
    QTest::newRow("path") << "fax.example.net/other" << false << "is not a host";
    QTest::newRow("query") << "fax.example.net?x=1" << false << "is not a host";
}

// The defaults are read before anything is stored, to learn what a refused value must fall back
// to.
void TestPlatform::hostSettingsRefuseMoreThanAHost()
{
    QFETCH(QString, value);
    QFETCH(bool, used);
    QFETCH(QString, logged);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString fallback = InstallationSettings::xmlRpcHost();
    const QString jsonFallback = InstallationSettings::jsonApiHost();
    LogCapture log;
    defaults.setObject(value, QLatin1String(InstallationSettings::kXmlRpcHostKey));
    defaults.setObject(value, QLatin1String(InstallationSettings::kJsonApiHostKey));
    QCOMPARE(InstallationSettings::xmlRpcHost(), used ? value : fallback);
    QCOMPARE(InstallationSettings::jsonApiHost(), used ? value : jsonFallback);
    // Reading the same setting a second time must not log again; the count of two lines below
    // depends on it.
    QCOMPARE(InstallationSettings::xmlRpcHost(), used ? value : fallback);
    defaults.removeObjectForKey(QLatin1String(InstallationSettings::kXmlRpcHostKey));
    defaults.removeObjectForKey(QLatin1String(InstallationSettings::kJsonApiHostKey));
    if (logged.isEmpty()) {
        QVERIFY(log.lines().isEmpty());
        return;
    }
    // One line per setting, however often it is read, and the secret is in none of them.
    QCOMPARE(log.lines().size(), 2);
    for (const QString& line : log.lines()) {
        QVERIFY2(line.contains(logged), qPrintable(line));
        QVERIFY(!line.contains(QLatin1String("s3cret")));
    }
}

// Names queued with enqueueNotificationName are not posted at once; the repeated name with the
// same sender is posted once, so three queued calls give two posts, in the order first queued.
void TestPlatform::queuedNotificationsCoalesce()
{
    NotificationCenter* center = NotificationCenter::defaultCenter();
    QSignalSpy spy(center, &NotificationCenter::posted);
    QObject sender;
    center->enqueueNotificationName(QStringLiteral("PhoneBookDidChangeNotification"), &sender);
    center->enqueueNotificationName(QStringLiteral("PhoneBookDidChangeNotification"), &sender);
    center->enqueueNotificationName(QStringLiteral("ACTIVATESETTINGS"), &sender);
    QCOMPARE(spy.count(), 0);
    // QTRY_COMPARE runs the event loop until the queued posts arrive or its timeout passes.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("PhoneBookDidChangeNotification"));
    QCOMPARE(spy.at(0).at(1).value<QObject*>(), &sender);

    // postNotificationName posts before returning, without waiting for the event loop, so the
    // count rises at once.
    center->postNotificationName(QStringLiteral("ACTIVATESETTINGS"));
    QCOMPARE(spy.count(), 3);
}

// LogCapture keeps what systemLog writes apart from what standardErrorLine writes, one list for
// each.
void TestPlatform::logCaptureSeesBothStreams()
{
    LogCapture log;
    systemLog(QStringLiteral("Error removing file at path: x"));
    standardErrorLine(QStringLiteral("page failed"));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("Error removing file at path: x")});
    QCOMPARE(log.errorLines(), QStringList{QStringLiteral("page failed")});
}

// Outside text in a log line cannot start a line of its own, nor make a line without end.
void TestPlatform::logLinesStayOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asField");
    QTest::addColumn<QString>("expected"); // a prefix of the logged line
    QTest::addColumn<int>("maximum");      // the longest the line may be

    // A newline inside the text is written as the two characters backslash and n, so the text
    // cannot begin a second log line.
    QTest::newRow("newline") << QStringLiteral("code\nForged line") << false
                             << QStringLiteral("code\\nForged line") << 1000;
    QTest::newRow("carriage return and escape")
        << QStringLiteral("a\rb\x1b[2Jc") << false << QStringLiteral("a\\rb\\x1b[2Jc") << 1000;
    // A Unicode line separator is written as an escape with its code in hex, as the expected text
    // shows.
    QTest::newRow("line separator")
        << QStringLiteral("a\u2028b") << false << QStringLiteral("a\\x2028b") << 1000;
    // Five million characters must come out as at most 1100, the line starting with the first
    // thousand of them.
    QTest::newRow("a long line") << QString(5'000'000, QLatin1Char('p')) << false
                                 << QString(1000, QLatin1Char('p')) << 1100;
    // A field longer than its limit keeps its first 200 characters and names its full length; the
    // whole line stays under 300.
    QTest::newRow("a long path as a field")
        << QString(100'000, QLatin1Char('p')) << true
        << QString(200, QLatin1Char('p')) + QStringLiteral("… (100000 characters)") << 300;
}

// Each case must give exactly one captured line that starts with the expected text, fits the
// maximum, and holds no character below 0x20 and no line separator.
void TestPlatform::logLinesStayOneLine()
{
    QFETCH(QString, text);
    QFETCH(bool, asField);
    QFETCH(QString, expected);
    QFETCH(int, maximum);

    LogCapture log;
    // With asField, the text goes through logField inside a fixed message, the way a path would be
    // logged.
    systemLog(asField ? QStringLiteral("Cannot open ") + logField(text) : text);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    const QString line = lines.constFirst();
    QVERIFY2(line.startsWith(asField ? QStringLiteral("Cannot open ") + expected : expected),
             qPrintable(line.left(300)));
    QVERIFY(line.size() <= maximum);
    for (const QChar c : line)
        QVERIFY(c.unicode() >= 0x20 && c.category() != QChar::Separator_Line);
}

// Rows marked utf8 hold valid UTF-8; every other row holds bytes a UTF-8 decoder would reject, so
// decode must keep them as raw bytes.
void TestPlatform::fileNameBytesSurviveAString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("ASCII") << QByteArray("/tmp/x/doc.pdf") << true;
    QTest::newRow("UTF-8")
        << QByteArray("/home/j\xc3\xbcrgen/M\xc3\xa4rz \xe2\x82\xac \xf0\x9f\x93\xa0.pdf") << true;
    QTest::newRow("Latin-1") << QByteArray("/tmp/x/\xe9t\xe9.pdf") << false;
    QTest::newRow("a lead byte at the end") << QByteArray("a\xc3") << false;
    QTest::newRow("a sequence cut short") << QByteArray("\xe2\x82/b") << false;
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("0xFF and 0x80") << QByteArray("\xff\x80") << false;
    QTest::newRow("beyond the basic plane, then a raw byte")
        << QByteArray("\xf0\x9f\x93\xa0\xe9") << false;
    QTest::newRow("UTF-8 beside raw bytes") << QByteArray("\xc3\xa4\xe4\xc3\xa4") << false;
    // The last character's bytes end the name: none of them is cut off as a raw byte.
    QTest::newRow("ends in a two-byte character") << QByteArray("/tmp/x/caf\xc3\xa9") << true;
    QTest::newRow("ends in a three-byte character") << QByteArray("Preis \xe2\x82\xac") << true;
    QTest::newRow("ends in a four-byte character") << QByteArray("Fax \xf0\x9f\x93\xa0") << true;
}

// A file name that is not UTF-8 turns into a string and back into its very bytes; one that is
// UTF-8 reads as it always did.
void TestPlatform::fileNameBytesSurviveAString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    // decode then encode must give back the very bytes; hasRawBytes must be false only for valid
    // UTF-8, which must decode just as QString::fromUtf8 does.
    const QString name = NativeFileName::decode(bytes);
    QCOMPARE(NativeFileName::encode(name), bytes);
    QCOMPARE(NativeFileName::hasRawBytes(name), !utf8);
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    // What is shown is a proper text, which survives UTF-8.
    const QString shown = NativeFileName::display(name);
    QCOMPARE(QString::fromUtf8(shown.toUtf8()), shown);
    // The shown text must have as many characters as the name, so a position in one is the same
    // position in the other.
    QCOMPARE(shown.size(), name.size());
}

// Expected forms for one moment, 15 January 2024 at 09:05:07, and the amount 1234.5 in EUR; the C
// locale writes the month as a name and the amount with no grouping.
void TestPlatform::localeForms_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("amount");

    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("15.01.2024") << QStringLiteral("09:05:07")
                            << QStringLiteral("15.01.2024 09:05") << QStringLiteral("1.234,50 EUR");
    QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                << QStringLiteral("1/15/2024") << QStringLiteral("9:05:07\u202fAM")
                                << QStringLiteral("1/15/2024 9:05\u202fAM")
                                << QStringLiteral("1,234.50 EUR");
    QTest::newRow("C") << QLocale::c() << QStringLiteral("15 Jan 2024")
                       << QStringLiteral("09:05:07") << QStringLiteral("15 Jan 2024 09:05:07")
                       << QStringLiteral("1234.50 EUR");
}

void TestPlatform::localeForms()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, dateTime);
    QFETCH(QString, amount);

    const QDateTime when(QDate(2024, 1, 15), QTime(9, 5, 7));
    // The non-breaking narrow blank that newer locale data puts before AM is a blank here.
    const auto blanks = [](QString text) { return text.replace(QChar(0x202f), QLatin1Char(' ')); };
    QCOMPARE(blanks(LocaleFormats::dateText(when, locale)), blanks(date));
    // Formatting a QDate must give the same text as formatting the QDateTime that holds it.
    QCOMPARE(LocaleFormats::dateText(when.date(), locale), LocaleFormats::dateText(when, locale));
    QCOMPARE(blanks(LocaleFormats::timeText(when, locale)), blanks(time));
    QCOMPARE(blanks(LocaleFormats::dateTimeText(when, locale)), blanks(dateTime));
    QCOMPARE(LocaleFormats::amountText(1234.5, QStringLiteral("EUR"), locale), amount);
    // An invalid QDateTime gives an empty string in each of the three forms.
    QVERIFY(LocaleFormats::dateText(QDateTime(), locale).isEmpty());
    QVERIFY(LocaleFormats::timeText(QDateTime(), locale).isEmpty());
    QVERIFY(LocaleFormats::dateTimeText(QDateTime(), locale).isEmpty());
}

// QTEST_GUILESS_MAIN gives the tests a QCoreApplication and its event loop, which the queued
// notifications and the QTRY checks need.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
