/*
 * Tests the fax report filler and report generator by pointing resource lookup at a temporary
 * folder of templates and comparing the filled HTML. ResourceFixture writes a page template and a
 * row template into a bundle folder and sets ORMELIND_RESOURCE_DIR for its lifetime. With no
 * string table in that folder, every catalog text comes out as its key, so expected strings can be
 * written as keys. transmission() and fax() build report values with fixed times.
 * VLFaxReportFiller::filledReport turns those values into HTML, placing one filled row template
 * per transmission where the page's faxreport placeholder stands. Tests without a fixture read the
 * bundled resources instead, check their catalogs and render the report to a PDF that Poppler
 * reads back. The stored-fax tests go through VLFaxReport::generateFaxReportForFax, which hands
 * its HTML to a RecordingDelegate.
 */
#include "core/report/VLFaxReport.h"
#include "core/report/VLFaxReportDelegate.h"
#include "core/report/VLFaxReportFiller.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/LocalizedStrings.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <poppler-qt6.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Reasons = QList<std::optional<QString>>;
// Registers std::optional<QString> as a metatype so that it, and the Reasons list built from it,
// can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fixed begin time for every fax and transmission the tests build, which is why every filled row
// shows 09:00:00 as its begin.
const QDateTime kFaxDate(QDate(2024, 1, 15), QTime(9, 0, 0));
// kFaxDate's date as the C locale writes it, the locale every test runs in unless it says.
const QString kFaxDateText = QStringLiteral("15 Jan 2024");

// A resource folder of the test's own: a core bundle with the given templates and, unless
// asked for, no string table, so every text shows its key.
class ResourceFixture
{
public:
    // The bundle folder is created only when withBundle is set, report.html is written only when
    // page is given, and reporttemplate.html only when row is given. A nullopt template therefore
    // leaves that file absent, while an empty QString writes an empty file. The environment
    // variable is set last, after the files exist.
    ResourceFixture(const std::optional<QString>& page, const std::optional<QString>& row,
                    bool withBundle = true)
    {
        const QString bundle = m_dir.path() + QStringLiteral("/CalnivoCoreBundle.bundle");
        if (withBundle)
            QDir().mkpath(bundle);
        if (page)
            write(bundle + QStringLiteral("/report.html"), *page);
        if (row)
            write(bundle + QStringLiteral("/reporttemplate.html"), *row);
        qputenv("ORMELIND_RESOURCE_DIR", m_dir.path().toUtf8());
    }
    // Unsetting the variable makes the next test, or one without a fixture, fall back to the
    // bundled resources; m_dir's own destructor then removes the folder.
    ~ResourceFixture() { qunsetenv("ORMELIND_RESOURCE_DIR"); }
    // Copying is removed because each copy's destructor would unset the variable while another
    // copy still relied on it.
    ResourceFixture(const ResourceFixture&) = delete;
    ResourceFixture& operator=(const ResourceFixture&) = delete;

private:
    // A failed open is recorded as a test failure, but QVERIFY returns only from this helper, so
    // the constructor goes on and still sets the variable.
    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Created together with the fixture and removed, with everything written into it, when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
};

// The transmission begins at kFaxDate and finishes 75 s later, so its filled row shows begin
// 09:00:00, end 09:01:15 and duration 1:15.
VLFaxReportTransmission transmission(const std::optional<QString>& reason,
                                     const QString& pageRange = QStringLiteral("1-3"))
{
    return {reason, pageRange, kFaxDate, kFaxDate.addSecs(75)};
}

// Fax values shared by most tests: three pages at kFaxDate, a number that already carries a
// leading plus, and a line stored as bare digits that the report still shows in international
// spacing.
VLFaxReportValues fax(const QList<VLFaxReportTransmission>& transmissions = {})
{
    VLFaxReportValues values;
    values.number = QStringLiteral("+49301234567");
    values.line = QStringLiteral("4940987654");
    values.pages = 3;
    values.date = kFaxDate;
    values.transmissions = transmissions;
    return values;
}

// Records each renderPDFReport call instead of rendering it, keeping the HTML and the fax pointer
// in matching order. A test can then check how often the generator called it and with which fax.
class RecordingDelegate : public VLFaxReportDelegate
{
public:
    void renderPDFReport(const QString& html, Fax* fax) override
    {
        htmls << html;
        faxes << fax;
    }
    QStringList htmls;
    QList<Fax*> faxes;
};

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void states_data();
    void states();
    void rowTimes_data();
    void rowTimes();
    void placeholders_data();
    void placeholders();
    void numbers_data();
    void numbers();
    void missingResources_data();
    void missingResources();
    void bundledCatalogs_data();
    void bundledCatalogs();
    void bundledReportRendersToPdf_data();
    void bundledReportRendersToPdf();
    void reportOfStoredFax_data();
    void reportOfStoredFax();
    void reportWithoutFaxOrDelegate();
};

void TestReport::initTestCase()
{
    // Clears any resource folder that the surrounding environment may set, so tests that build no
    // fixture read the bundled resources.
    qunsetenv("ORMELIND_RESOURCE_DIR");
}

void TestReport::init()
{
    // Runs before every test. kFaxDateText and the expected times assume the C locale, and
    // resetting LocalizedStrings after the locale change keeps an earlier test's locale from
    // carrying over.
    QLocale::setDefault(QLocale::c());
    LocalizedStrings::reset();
}

void TestReport::states_data()
{
    QTest::addColumn<Reasons>("reasons");
    QTest::addColumn<QString>("rowStates");
    QTest::addColumn<QString>("pageState");

    const std::optional<QString> none;
    // Row states come out as catalog keys because the fixture has no string table. Exactly "0"
    // gives successfully, "401" gives error_auth, and any other reason, a missing one included,
    // gives error, then " Code: ", then the reason text. The page state is successfully only when
    // every reason is "0", which an empty list also meets.
    QTest::newRow("sent") << Reasons{QStringLiteral("0")} << QStringLiteral("[successfully]")
                          << QStringLiteral("successfully");
    QTest::newRow("wrong credentials")
        << Reasons{QStringLiteral("401")} << QStringLiteral("[error_auth]")
        << QStringLiteral("failed");
    QTest::newRow("service code") << Reasons{QStringLiteral("503")}
                                  << QStringLiteral("[error Code: 503]")
                                  << QStringLiteral("failed");
    QTest::newRow("still open") << Reasons{none} << QStringLiteral("[error Code: ]")
                                << QStringLiteral("failed");
    // Only the exact text "0" counts as sent: " 0" and "00" are both shown as error codes, and the
    // leading space survives into the row.
    QTest::newRow("reason compared as exact text")
        << Reasons{QStringLiteral(" 0"), QStringLiteral("00")}
        << QStringLiteral("[error Code:  0][error Code: 00]") << QStringLiteral("failed");
    QTest::newRow("two sent") << Reasons{QStringLiteral("0"), QStringLiteral("0")}
                              << QStringLiteral("[successfully][successfully]")
                              << QStringLiteral("successfully");
    QTest::newRow("one of two failed")
        << Reasons{QStringLiteral("0"), QStringLiteral("1")}
        << QStringLiteral("[successfully][error Code: 1]") << QStringLiteral("failed");
    // With no transmissions the row part is empty and the page still reports success.
    QTest::newRow("no transmissions") << Reasons{} << QString() << QStringLiteral("successfully");
    QTest::newRow("markup in a reason is escaped")
        << Reasons{QStringLiteral("<b>7</b>")}
        << QStringLiteral("[error Code: &lt;b&gt;7&lt;/b&gt;]") << QStringLiteral("failed");
}

void TestReport::states()
{
    QFETCH(Reasons, reasons);
    QFETCH(QString, rowStates);
    QFETCH(QString, pageState);

    // The page template puts the overall state before a bar and the rows after it, so one
    // comparison checks both; for "one of two failed" the result is failed|[successfully][error
    // Code: 1].
    const ResourceFixture resources(QStringLiteral("<!-- **faxstate** -->|<!-- **faxreport** -->"),
                                    QStringLiteral("[<!-- **faxsendsstate** -->]"));
    QList<VLFaxReportTransmission> transmissions;
    for (const auto& reason : reasons)
        transmissions << transmission(reason);
    QCOMPARE(VLFaxReportFiller::filledReport(fax(transmissions)), pageState + u'|' + rowStates);
}

void TestReport::rowTimes_data()
{
    QTest::addColumn<std::optional<qint64>>("durationMsecs");
    QTest::addColumn<QString>("pageRange");
    QTest::addColumn<QString>("expected");

    QTest::newRow("5 s") << std::optional<qint64>(5000) << QStringLiteral("1")
                         << QStringLiteral("1|09:00:00|09:00:05|0:05");
    QTest::newRow("75 s") << std::optional<qint64>(75000) << QStringLiteral("1-3")
                          << QStringLiteral("1-3|09:00:00|09:01:15|1:15");
    // Duration is whole minutes followed by two-digit seconds, with no cap on minutes. 3725000 ms
    // is 3725 s, or 62 min 5 s, giving 62:05, and the end time rolls over to 10:02:05.
    QTest::newRow("minutes not capped") << std::optional<qint64>(3725000) << QStringLiteral("1-3")
                                        << QStringLiteral("1-3|09:00:00|10:02:05|62:05");
    // Milliseconds are cut off, not rounded, so 59999 ms shows as 0:59 with an end of 09:00:59.
    QTest::newRow("part seconds dropped") << std::optional<qint64>(59999) << QStringLiteral("1")
                                          << QStringLiteral("1|09:00:00|09:00:59|0:59");
    // Without a finish date both end and duration are empty, but the begin still shows.
    QTest::newRow("no finish date")
        << std::optional<qint64>() << QStringLiteral("1-3") << QStringLiteral("1-3|09:00:00||");
    QTest::newRow("markup in the page range is escaped")
        << std::optional<qint64>(0) << QStringLiteral("1<2&3")
        << QStringLiteral("1&lt;2&amp;3|09:00:00|09:00:00|0:00");
}

void TestReport::rowTimes()
{
    QFETCH(std::optional<qint64>, durationMsecs);
    QFETCH(QString, pageRange);
    QFETCH(QString, expected);

    const ResourceFixture resources(
        QStringLiteral("<!-- **faxreport** -->"),
        QStringLiteral("<!-- **faxsendpage** -->|<!-- **faxsendbegin** -->|"
                       "<!-- **faxsendend** -->|<!-- **faxsendduration** -->"));
    VLFaxReportTransmission row = transmission(QStringLiteral("0"), pageRange);
    // Overrides transmission()'s fixed 75 s finish; an empty QDateTime marks a transmission that
    // never finished.
    row.finishDate = durationMsecs ? row.beginDate.addMSecs(*durationMsecs) : QDateTime();
    QCOMPARE(VLFaxReportFiller::filledReport(fax({row})), expected);
}

void TestReport::placeholders_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("expected");

    const QString row = QStringLiteral("(<!-- **faxsendpage** -->)");
    // Checks the values of fax(): the state is successfully because the single reason is "0", both
    // numbers appear in international spacing, and faxreport holds the one filled row.
    QTest::newRow("every page value")
        << QStringLiteral("<!-- **pagezoom** -->|<!-- **faxstate** -->|<!-- **faxnumber** -->|"
                          "<!-- **faxline** -->|<!-- **faxpages** -->|<!-- **faxdate** -->|"
                          "<!-- **faxtime** -->|<!-- **faxreport** -->")
        << row
        << QStringLiteral("1.0|successfully|+49 30 1234567|+49 40 987654|3|15 Jan 2024|09:00:00|"
                          "(1-3)");
    QTest::newRow("letter case ignored")
        << QStringLiteral("<!-- **FaxNumber** -->|<!-- **FAXPAGES** -->") << row
        << QStringLiteral("+49 30 1234567|3");
    // Every occurrence is filled, and matching ignores letter case in rows as well as on the page.
    QTest::newRow("every occurrence")
        << QStringLiteral("<!-- **faxpages** --><!-- **faxpages** -->|<!-- **faxreport** -->")
        << QStringLiteral("<!-- **faxsendpage** -->=<!-- **FAXSENDPAGE** -->")
        << QStringLiteral("33|1-3=1-3");
    // Page placeholders are filled only in the page template and row placeholders only in the row
    // template; a placeholder in the other template is left as written.
    QTest::newRow("page placeholder in the row stays")
        << QStringLiteral("<!-- **faxnumber** -->|<!-- **faxreport** -->")
        << QStringLiteral("<!-- **faxnumber** -->")
        << QStringLiteral("+49 30 1234567|<!-- **faxnumber** -->");
    QTest::newRow("row placeholder in the page stays")
        << QStringLiteral("<!-- **faxsendpage** -->|<!-- **faxreport** -->") << row
        << QStringLiteral("<!-- **faxsendpage** -->|(1-3)");
    // A marker must match exactly, with its single spaces and double asterisks; near misses stay
    // untouched.
    QTest::newRow("literal text, not a pattern")
        << QStringLiteral("<!--**faxpages**-->|<!-- *faxpages* -->|<!-- **faxpages** -->") << row
        << QStringLiteral("<!--**faxpages**-->|<!-- *faxpages* -->|3");
    QTest::newRow("template without placeholders")
        << QStringLiteral("<p>Fax</p>") << row << QStringLiteral("<p>Fax</p>");
    // text: markers are filled in both templates from the catalog, and the prefix matches in any
    // case. Because the fixture has no string table, the key itself appears.
    QTest::newRow("catalog text in page and row")
        << QStringLiteral("<!-- **text:report_to** -->|<!-- **TEXT:report_to** -->|"
                          "<!-- **faxreport** -->")
        << QStringLiteral("<!-- **text:report_begin** -->")
        << QStringLiteral("report_to|report_to|report_begin");
    // A text: marker with an empty key, or with a key containing a space, is not filled and stays
    // as written.
    QTest::newRow("malformed catalog marker stays")
        << QStringLiteral("<!-- **text:** -->|<!-- **text:a b** -->") << row
        << QStringLiteral("<!-- **text:** -->|<!-- **text:a b** -->");
    // The templates are written as UTF-8, and non-ASCII text comes back unchanged.
    QTest::newRow("utf-8 kept") << QStringLiteral("Übertragung: <!-- **faxpages** --> Seiten")
                                << row << QStringLiteral("Übertragung: 3 Seiten");
}

void TestReport::placeholders()
{
    QFETCH(QString, page);
    QFETCH(QString, row);
    QFETCH(QString, expected);

    const ResourceFixture resources(page, row);
    QCOMPARE(VLFaxReportFiller::filledReport(fax({transmission(QStringLiteral("0"))})), expected);
}

void TestReport::numbers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<std::optional<QString>>("line");
    QTest::addColumn<QString>("expected");

    using Line = std::optional<QString>;
    // A number with a plus is spaced in its country's international style. The line is spaced the
    // same way even though it is passed as bare digits.
    QTest::newRow("international form")
        << QStringLiteral("+12025550123") << Line(QStringLiteral("4930123456"))
        << QStringLiteral("+1 202-555-0123|+49 30 123456");
    QTest::newRow("no line") << QStringLiteral("+4930123456") << Line()
                             << QStringLiteral("+49 30 123456|");
    QTest::newRow("empty line") << QStringLiteral("+4930123456") << Line(QString())
                                << QStringLiteral("+49 30 123456|");
    // A value that cannot be read as a phone number is shown exactly as stored.
    QTest::newRow("unparsable shown as stored")
        << QStringLiteral("abc") << Line(QStringLiteral("xyz")) << QStringLiteral("abc|xyz");
    // A number without a leading plus is not read against any home region, so it is shown
    // unchanged.
    QTest::newRow("no region is assumed")
        << QStringLiteral("030123456") << Line() << QStringLiteral("030123456|");
    QTest::newRow("no number") << QString() << Line() << QStringLiteral("|");
    QTest::newRow("markup escaped")
        << QStringLiteral("<a href=\"x\">1</a>") << Line(QStringLiteral("<i>"))
        << QStringLiteral("&lt;a href=&quot;x&quot;&gt;1&lt;/a&gt;|&lt;i&gt;");
    // Values are escaped before they are placed, so a placeholder inside a value no longer matches
    // and is not filled.
    QTest::newRow("placeholder inside a value is not filled")
        << QStringLiteral("<!-- **faxpages** -->") << Line()
        << QStringLiteral("&lt;!-- **faxpages** --&gt;|");
}

void TestReport::numbers()
{
    QFETCH(QString, number);
    QFETCH(std::optional<QString>, line);
    QFETCH(QString, expected);

    // Writes an empty row template so that the file exists, and fax() has no transmissions, so no
    // row output follows the page.
    const ResourceFixture resources(QStringLiteral("<!-- **faxnumber** -->|<!-- **faxline** -->"),
                                    QString());
    VLFaxReportValues values = fax();
    values.number = number;
    values.line = line;
    QCOMPARE(VLFaxReportFiller::filledReport(values), expected);
}

void TestReport::missingResources_data()
{
    QTest::addColumn<bool>("withBundle");
    QTest::addColumn<std::optional<QString>>("page");
    QTest::addColumn<std::optional<QString>>("row");
    QTest::addColumn<QString>("missingFile");

    using Template = std::optional<QString>;
    const Template page(QStringLiteral("page"));
    const Template row(QStringLiteral("row"));
    // Each case leaves out one resource. missingFile is the tail, relative to the fixture folder,
    // that the single log line must end with.
    QTest::newRow("no bundle") << false << Template() << Template()
                               << QStringLiteral("/CalnivoCoreBundle.bundle");
    QTest::newRow("no page template")
        << true << Template() << row << QStringLiteral("/CalnivoCoreBundle.bundle/report.html");
    QTest::newRow("no row template")
        << true << page << Template()
        << QStringLiteral("/CalnivoCoreBundle.bundle/reporttemplate.html");
}

void TestReport::missingResources()
{
    QFETCH(bool, withBundle);
    QFETCH(std::optional<QString>, page);
    QFETCH(std::optional<QString>, row);
    QFETCH(QString, missingFile);

    const ResourceFixture resources(page, row, withBundle);
    // log.lines() must hold exactly one entry, and it must end with the missing path.
    const LogCapture log;
    // Uses one sent transmission and one with reason 503, so the fallback report must show failed,
    // the error code and a row duration.
    const QString html = VLFaxReportFiller::filledReport(
        fax({transmission(QStringLiteral("0")), transmission(QStringLiteral("503"))}));

    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().constFirst().endsWith(missingFile), qPrintable(log.lines().constFirst()));
    // The minimal report still carries every value and row.
    for (const QString& expected : {QStringLiteral("failed"), QStringLiteral("+49 30 1234567"),
                                    QStringLiteral("+49 40 987654"), kFaxDateText,
                                    QStringLiteral("error Code: 503"), QStringLiteral("1:15")})
        QVERIFY2(html.contains(expected), qPrintable(expected));
    // No placeholder marker may survive in the fallback report.
    QVERIFY(!html.contains(QStringLiteral("<!-- **")));
}

void TestReport::bundledCatalogs_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("successText");
    QTest::newRow("English") << QStringLiteral("en_GB") << QStringLiteral("Sent successfully");
    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("Erfolgreich gesendet");
}

void TestReport::bundledCatalogs()
{
    QFETCH(QString, language);
    QFETCH(QString, successText);

    QLocale::setDefault(QLocale(language));
    LocalizedStrings::reset();
    const QString html = VLFaxReportFiller::filledReport(fax({transmission(QStringLiteral("0"))}));
    // One sent transmission yields the success text twice: once as the page state and once as the
    // row state.
    QCOMPARE(html.count(successText), 2);

    // Reads the installed catalog directly. A key without an entry comes back as the key itself,
    // so each listed key must return different text.
    const QString bundle = QStringLiteral(ORMELIND_TEST_BINARY_DIR) +
                           QStringLiteral("/share/ormelind/CalnivoCoreBundle.bundle");
    for (const char* key : {"successfully", "failed", "error_auth", "error", "fax_trasmit_queued",
                            "fax_trasmit_data", "fax_succeeded", "fax_failed"}) {
        const QString text = LocalizedStrings::text(bundle, QStringLiteral("strings"), key);
        QVERIFY2(text != QLatin1String(key), key);
    }
}

void TestReport::bundledReportRendersToPdf_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");

    // The C locale reads the English catalog.
    QTest::newRow("C") << QLocale::c()
                       << QStringList{u"Fax report"_s,
                                      u"To"_s,
                                      u"From"_s,
                                      u"Pages"_s,
                                      u"Date"_s,
                                      u"Time"_s,
                                      u"Transmissions"_s,
                                      u"State"_s,
                                      u"Begin"_s,
                                      u"End"_s,
                                      u"Duration"_s,
                                      u"Failed"_s,
                                      u"+49 30 1234567"_s,
                                      u"+49 40 987654"_s,
                                      u"15 Jan 2024"_s,
                                      u"09:00:00"_s,
                                      u"09:01:15"_s,
                                      u"Sent successfully"_s,
                                      u"Error Code: 503"_s,
                                      u"1:15"_s}
                       << QStringList{u"report_"_s};
    // The German row excludes English labels and the month abbreviation, so both labels and dates
    // must come from the German catalog and locale.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringList{u"Faxbericht"_s,
                                           u"An"_s,
                                           u"Von"_s,
                                           u"Seiten"_s,
                                           u"Datum"_s,
                                           u"Uhrzeit"_s,
                                           u"Übertragungen"_s,
                                           u"Status"_s,
                                           u"Beginn"_s,
                                           u"Ende"_s,
                                           u"Dauer"_s,
                                           u"Fehlgeschlagen"_s,
                                           u"15.01.2024"_s,
                                           u"09:00:00"_s,
                                           u"Erfolgreich gesendet"_s,
                                           u"Fehler Code: 503"_s}
                            << QStringList{u"report_"_s,  u"Fax report"_s, u"Transmissions"_s,
                                           u"Duration"_s, u"Pages"_s,      u"Jan"_s};
}

void TestReport::bundledReportRendersToPdf()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);

    QLocale::setDefault(locale);
    LocalizedStrings::reset();
    QList<VLFaxReportTransmission> transmissions;
    transmissions << transmission(QStringLiteral("0")) << transmission(QStringLiteral("503"));
    // The second transmission has no finish date, so its end and duration cells stay empty and
    // only the first row shows 09:01:15 and 1:15.
    transmissions.last().finishDate = QDateTime();
    const QString html = VLFaxReportFiller::filledReport(fax(transmissions));
    QVERIFY(!html.contains(QStringLiteral("<!-- **")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        // The writer lives in its own block so the PDF is finished and closed before Poppler loads
        // it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QTextDocument document;
        document.setHtml(html);
        document.print(&writer);
    }
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    QVERIFY(pdf);
    // The whole report, labels and both rows included, must fit on a single A4 page.
    QCOMPARE(pdf->numPages(), 1);
    const std::unique_ptr<Poppler::Page> page = pdf->page(0);
    // A null rectangle asks Poppler for the text of the whole page.
    const QString text = page->text(QRectF());
    for (const QString& expected : shown)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in ") + text));
    for (const QString& unexpected : notShown)
        QVERIFY2(!text.contains(unexpected),
                 qPrintable(unexpected + QStringLiteral(" in ") + text));
}

void TestReport::reportOfStoredFax_data()
{
    QTest::addColumn<Reasons>("reasons");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("expectedPage");

    const std::optional<QString> none;
    // expectedPage ends with a bar because the rows follow it through faxreport. An open
    // connection makes the whole fax failed, and a missing line leaves its cell empty.
    QTest::newRow("sent") << Reasons{QStringLiteral("0")} << true
                          << QStringLiteral(
                                 "successfully|+49 30 1234567|+49 40 987654|3|15 Jan 2024|");
    QTest::newRow("one sent, one open, no line")
        << Reasons{QStringLiteral("0"), none} << false
        << QStringLiteral("failed|+49 30 1234567||3|15 Jan 2024|");
    QTest::newRow("no transmissions")
        << Reasons{} << true
        << QStringLiteral("successfully|+49 30 1234567|+49 40 987654|3|15 Jan 2024|");
}

void TestReport::reportOfStoredFax()
{
    QFETCH(Reasons, reasons);
    QFETCH(bool, withLine);
    QFETCH(QString, expectedPage);

    // Uses the shared store context, so the fax inserted below is deleted again at the end of the
    // test.
    VLManagedObjectContext* context =
        VLCoreDataController::sharedInstance()->managedObjectContext();
    QVERIFY(context);
    const ResourceFixture resources(
        QStringLiteral("<!-- **faxstate** -->|<!-- **faxnumber** -->|<!-- **faxline** -->|"
                       "<!-- **faxpages** -->|<!-- **faxdate** -->|<!-- **faxreport** -->"),
        QStringLiteral("[<!-- **faxsendsstate** -->;<!-- **faxsendpage** -->;"
                       "<!-- **faxsendbegin** -->;<!-- **faxsendend** -->;"
                       "<!-- **faxsendduration** -->]"));

    auto* stored = context->insertNewObject<Fax>();
    QVERIFY(stored);
    stored->setNumber(QStringLiteral("+49301234567"));
    if (withLine)
        stored->setLine(QStringLiteral("4940987654"));
    stored->setPages(3);
    stored->setDate(kFaxDate);
    QStringList expectedRows;
    for (const auto& reason : reasons) {
        auto* connection = context->insertNewObject<Connection>();
        QVERIFY(connection);
        connection->setPageRange(QStringLiteral("1-3"));
        connection->setBeginDate(kFaxDate);
        // A nullopt reason leaves both reason and finish date unset. The resulting open
        // connection's row shows the error code text with no end and no duration.
        if (reason) {
            connection->setReason(*reason);
            connection->setFinishDate(kFaxDate.addSecs(75));
        }
        connection->setFax(stored);
    }
    // Rows follow the fax's own order of its connections.
    for (const Connection* connection : stored->connections())
        expectedRows << (connection->reason().isNull()
                             ? QStringLiteral("[error Code: ;1-3;09:00:00;;]")
                             : QStringLiteral("[successfully;1-3;09:00:00;09:01:15;1:15]"));

    RecordingDelegate delegate;
    // Expects the generator to read the stored fax, fill both templates and call the delegate
    // exactly once with that HTML and the same fax pointer.
    VLFaxReport::generateFaxReportForFax(stored, &delegate);

    QCOMPARE(delegate.htmls.size(), 1);
    QCOMPARE(delegate.faxes.constFirst(), stored);
    QCOMPARE(delegate.htmls.constFirst(), expectedPage + expectedRows.join(QString()));
    // Removes the fax from the shared context so later tests start without it.
    context->deleteObject(stored);
}

void TestReport::reportWithoutFaxOrDelegate()
{
    const ResourceFixture resources(QStringLiteral("<!-- **faxstate** -->|<!-- **faxnumber** -->|"
                                                   "<!-- **faxpages** -->|<!-- **faxreport** -->"),
                                    QString());
    RecordingDelegate delegate;
    // Even with no fax a report is produced: state successfully, empty number, zero pages and no
    // rows, and the delegate receives a null fax.
    VLFaxReport::generateFaxReportForFax(nullptr, &delegate);
    QCOMPARE(delegate.htmls, QStringList{QStringLiteral("successfully||0|")});
    QCOMPARE(delegate.faxes, QList<Fax*>{nullptr});

    // A null delegate must be accepted; the test only requires that this call returns.
    VLFaxReport::generateFaxReportForFax(nullptr, nullptr);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
