#pragma once

#include <QString>

class Fax;

// The receiver of a filled fax report; it renders the HTML into the fax's report file.
class VLFaxReportDelegate
{
public:
    virtual ~VLFaxReportDelegate() = default;

    // The filled HTML page of `fax`'s report. Sent exactly once per
    // VLFaxReport::generateFaxReportForFax() call, synchronously on the thread that called it
    // (the main thread), before that call returns.
    virtual void renderPDFReport(const QString& html, Fax* fax)
    {
        Q_UNUSED(html)
        Q_UNUSED(fax)
    }

protected:
    VLFaxReportDelegate() = default;
    VLFaxReportDelegate(const VLFaxReportDelegate&) = default;
    VLFaxReportDelegate& operator=(const VLFaxReportDelegate&) = default;
};
