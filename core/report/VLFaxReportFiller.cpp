/*
 * Builds a fax report's HTML from a page template and a per-transmission row template of the core
 * bundle, falling back to built-in templates when those cannot be read. filledReport locates the
 * templates once and replaces the page's catalogue text markers. It then builds one row per
 * transmission from the row template, which is read again for each row, with its state, page
 * range, times and duration. Finally it fills the page's summary placeholders and inserts the
 * joined rows. Texts looks words up in the bundle's string table and falls back to the key.
 */
#include "core/report/VLFaxReportFiller.h"

#include "core/files/TableInBundle.h"
#include "core/service/CVErrorCodes.h"
#include "platform/LocaleFormats.h"
#include "platform/PhoneNumbers.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QRegularExpression>

#include <optional>

namespace {

const QString kPageTemplateName = QStringLiteral("report");
const QString kRowTemplateName = QStringLiteral("reporttemplate");
const QString kTemplateType = QStringLiteral("html");

// Stand-ins for the bundle's templates, used only when those cannot be read.
const QString kBuiltInPage =
    QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                   "<h1><!-- **faxstate** --></h1>"
                   "<p><!-- **faxnumber** --><br><!-- **faxline** --><br><!-- **faxpages** --><br>"
                   "<!-- **faxdate** --> <!-- **faxtime** --></p>"
                   "<table cellspacing=\"0\" cellpadding=\"4\"><!-- **faxreport** --></table>"
                   "</body></html>");
// Five cells per transmission: state, page range, begin, end and duration. It sits inside the
// table that kBuiltInPage's faxreport placeholder provides.
const QString kBuiltInRow =
    QStringLiteral("<tr><td><!-- **faxsendsstate** --></td><td><!-- **faxsendpage** --></td>"
                   "<td><!-- **faxsendbegin** --></td><td><!-- **faxsendend** --></td>"
                   "<td><!-- **faxsendduration** --></td></tr>");

// None when the file cannot be opened; byte sequences that are not valid UTF-8 become replacement
// characters.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// Every occurrence, letter case ignored, as plain text; the inserted value is not searched again.
void replacePlaceholder(QString& text, const char* name, const QString& value)
{
    // For the name faxdate the text sought is "<!-- **faxdate** -->". A placeholder the template
    // lacks is simply skipped, and nothing is escaped here, so callers escape what needs it.
    const QString placeholder =
        QLatin1String("<!-- **") + QLatin1String(name) + QLatin1String("** -->");
    text.replace(placeholder, value, Qt::CaseInsensitive);
}

QString escaped(const QString& value)
{
    return value.toHtmlEscaped();
}

QString durationText(const QDateTime& begin, const QDateTime& finish)
{
    // Either time missing gives an empty cell.
    if (!begin.isValid() || !finish.isValid())
        return {};
    // Whole seconds, truncated toward zero; minutes are not split into hours.
    const long seconds = static_cast<long>(begin.msecsTo(finish) / 1000);
    // For 125.9 s between begin and finish, msecsTo gives 125900, so seconds is 125 and the text
    // is "2:05"; 3725 s gives "62:05".
    return QString::asprintf("%ld:%02ld", seconds / 60, seconds % 60);
}

// The number in international form, or the text as given when it does not parse.
QString internationalNumber(const QString& number)
{
    return PhoneNumbers::formatInternational(number).value_or(number);
}

// Texts by key from the bundle's string table; without a bundle, the key itself.
class Texts
{
public:
    // Keeps a reference, not a copy, so the bundle passed in must outlive this object;
    // filledReport keeps both in the same scope.
    explicit Texts(const std::optional<Bundle>& bundle) : m_bundle(bundle) {}

    [[nodiscard]] QString text(const char* key) const
    {
        return m_bundle ? m_bundle->localizedStringForKey(key) : QString::fromUtf8(key);
    }

private:
    const std::optional<Bundle>& m_bundle;
};

// The template's fixed wording: "<!-- **text:KEY** -->" becomes the catalog's text of KEY, so
// headings follow the user's language like every value beside them.
void replaceTextMarkers(QString& text, const Texts& texts)
{
    // Static so the pattern is built once. Keys are ASCII letters, digits and underscore, and the
    // option also matches "TEXT:" in upper case.
    static const QRegularExpression marker(
        QStringLiteral("<!-- \\*\\*text:([A-Za-z0-9_]+)\\*\\* -->"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous match and this one unchanged, then the escaped
        // catalogue text: "a<!-- **text:date** -->b" becomes "a", the text of date, then "b".
        result += QStringView(text).mid(done, match.capturedStart() - done);
        result += escaped(texts.text(match.captured(1).toUtf8().constData()));
        done = match.capturedEnd();
    }
    // No marker was found, so the text is left as it is.
    if (done == 0)
        return;
    result += QStringView(text).mid(done);
    text = result;
}

struct Templates
{
    // The page template's whole text, already read.
    QString page;
    QString rowPath; // empty: use the built-in row
};

Templates locateTemplates(const std::optional<Bundle>& bundle)
{
    const QString bundlePath =
        ResourceFolder::path() + QLatin1Char('/') + QLatin1String(TableInBundle::kCoreBundleName);
    // Without the bundle both templates fall back; the logged path is where the bundle was
    // expected.
    if (!bundle) {
        systemLog(QStringLiteral("Fax report: missing %1").arg(bundlePath));
        return {kBuiltInPage, {}};
    }
    const auto fileOf = [&](const QString& name) {
        return bundle->bundlePath() + QLatin1Char('/') + name + QLatin1Char('.') + kTemplateType;
    };
    const QString pagePath = fileOf(kPageTemplateName);
    const QString rowPath = fileOf(kRowTemplateName);
    const std::optional<QString> page = readUtf8(pagePath);
    if (!page) {
        systemLog(QStringLiteral("Fax report: missing %1").arg(pagePath));
        return {kBuiltInPage, {}};
    }
    // The row template is only tested for opening here, since its text is read per row. When it
    // cannot be opened, the built-in page replaces the bundle's page too, so page and row come
    // from the same source.
    if (!QFile(rowPath).open(QIODevice::ReadOnly)) {
        systemLog(QStringLiteral("Fax report: missing %1").arg(rowPath));
        return {kBuiltInPage, {}};
    }
    return {*page, rowPath};
}

} // namespace

namespace VLFaxReportFiller {

QString filledReport(const VLFaxReportValues& values)
{
    // Looked up once per report and shared by the texts and the template lookup.
    const std::optional<Bundle> bundle =
        TableInBundle::bundleWithName(QLatin1String(TableInBundle::kCoreBundleName));
    const Texts texts(bundle);
    Templates templates = locateTemplates(bundle);
    QString page = std::move(templates.page);
    // Markers are replaced before any placeholder, so values and rows inserted later are never
    // scanned for markers.
    replaceTextMarkers(page, texts);

    QString rows;
    // Counts transmissions with reason "0"; this is compared with the number of all transmissions
    // to choose the overall state.
    qsizetype succeeded = 0;
    bool rowFallbackLogged = false;

    for (const VLFaxReportTransmission& transmission : values.transmissions) {
        QString state;
        // An absent reason, as on an open transmission, equals neither "0" nor "401".
        if (transmission.reason == QLatin1String("0")) {
            state = texts.text("successfully");
            ++succeeded;
        } else if (transmission.reason == QLatin1String("401")) {
            state = texts.text("error_auth");
        } else if (const char* cause = CVErrorCodes::causeTextKey(
                       transmission.reason.value_or(QString()).toLongLong())) {
            // A connection failure says its cause; the code stays for reference.
            state = QStringLiteral("%1 Code: %2").arg(texts.text(cause), *transmission.reason);
        } else {
            // Any other reason, such as one without a cause text, reads as the error word followed
            // by "Code:" and the reason as stored.
            state = QStringLiteral("%1 Code: %2")
                        .arg(texts.text("error"), transmission.reason.value_or(QString()));
        }

        // Read afresh for every row, as a template may be edited while the application runs.
        std::optional<QString> row;
        if (!templates.rowPath.isEmpty()) {
            row = readUtf8(templates.rowPath);
            // A row template that cannot be read at this point falls back to the built-in row, and
            // this is logged only once per report.
            if (!row && !rowFallbackLogged) {
                systemLog(QStringLiteral("Fax report: missing %1").arg(templates.rowPath));
                rowFallbackLogged = true;
            }
        }
        QString filled = row.value_or(kBuiltInRow);
        replaceTextMarkers(filled, texts);

        replacePlaceholder(filled, "faxsendsstate", escaped(state));
        replacePlaceholder(filled, "faxsendpage", escaped(transmission.pageRange));
        replacePlaceholder(filled, "faxsendbegin", LocaleFormats::timeText(transmission.beginDate));
        // An open transmission has an invalid finish date, so its end and duration cells are
        // filled with nothing and the placeholders still disappear.
        if (transmission.finishDate.isValid()) {
            replacePlaceholder(filled, "faxsendend",
                               LocaleFormats::timeText(transmission.finishDate));
            replacePlaceholder(filled, "faxsendduration",
                               durationText(transmission.beginDate, transmission.finishDate));
        } else {
            replacePlaceholder(filled, "faxsendend", QString());
            replacePlaceholder(filled, "faxsendduration", QString());
        }
        rows += filled;
    }

    // With no transmissions, succeeded is 0 and the size is 0, so a fax without transmissions is
    // reported as succeeded.
    const bool allSucceeded = succeeded == values.transmissions.size();
    // The line is stored without its "+"; one that does not parse is shown as stored.
    const QString line = values.line
                             ? PhoneNumbers::formatInternational(QLatin1Char('+') + *values.line)
                                   .value_or(*values.line)
                             : QString();

    // pagezoom is always filled with "1.0".
    replacePlaceholder(page, "pagezoom", QString::asprintf("%0.1f", 1.0));
    replacePlaceholder(page, "faxstate",
                       escaped(texts.text(allSucceeded ? "successfully" : "failed")));
    replacePlaceholder(page, "faxnumber", escaped(internationalNumber(values.number)));
    replacePlaceholder(page, "faxline", escaped(line));
    replacePlaceholder(page, "faxpages", QString::number(values.pages));
    replacePlaceholder(page, "faxdate", LocaleFormats::dateText(values.date));
    replacePlaceholder(page, "faxtime", LocaleFormats::timeText(values.date));
    // Replaced last and unescaped, since rows are the filled row templates' HTML; a page
    // placeholder written inside a row therefore stays as it is.
    replacePlaceholder(page, "faxreport", rows);
    return page;
}

} // namespace VLFaxReportFiller
