/*
 * Turns a fax and its transmissions into plain report values, fills the report HTML from them and
 * passes that HTML to the delegate. The filler works only on the copied values, never on the store
 * objects.
 */
#include "core/report/VLFaxReport.h"

#include "core/report/VLFaxReportDelegate.h"
#include "core/report/VLFaxReportFiller.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"

namespace {

std::optional<QString> presentText(const QString& text)
{
    // A null text becomes an absent value, while an empty but non-null text stays present.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

VLFaxReportValues valuesOf(const Fax* fax)
{
    VLFaxReportValues values;
    if (!fax)
        return values;
    values.number = fax->number();
    values.line = presentText(fax->line());
    // A fax without a stored page count reports 0 pages.
    values.pages = fax->pages().value_or(0);
    values.date = fax->date();
    const QList<Connection*> connections = fax->connections();
    values.transmissions.reserve(connections.size());
    for (const Connection* connection : connections)
        values.transmissions.append({presentText(connection->reason()), connection->pageRange(),
                                     connection->beginDate(), connection->finishDate()});
    return values;
}

} // namespace

void VLFaxReport::generateFaxReportForFax(Fax* fax, VLFaxReportDelegate* delegate)
{
    const QString html = VLFaxReportFiller::filledReport(valuesOf(fax));
    if (delegate)
        delegate->renderPDFReport(html, fax);
}
