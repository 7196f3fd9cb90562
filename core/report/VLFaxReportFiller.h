#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What a fax report shows of one transmission, as read from its `Connection`.
struct VLFaxReportTransmission
{
    std::optional<QString> reason; // absent while the transmission is open
    QString pageRange;
    QDateTime beginDate;
    QDateTime finishDate; // invalid while the transmission is open
};

// What a fax report shows of one `Fax`, its transmissions in the order the fax gives them.
struct VLFaxReportValues
{
    QString number;
    std::optional<QString> line;
    int pages = 0;
    QDateTime date;
    QList<VLFaxReportTransmission> transmissions;
};

// Fills the report templates of the core bundle with `values`. Every value is HTML-escaped
// before it goes in. Without the bundle or a template it logs one line naming the missing file
// and fills a minimal built-in report instead, so there is always a page to render; without
// the bundle, texts show their keys.
namespace VLFaxReportFiller {

[[nodiscard]] QString filledReport(const VLFaxReportValues& values);

} // namespace VLFaxReportFiller
