#pragma once

class Fax;
class VLFaxReportDelegate;

// Builds the HTML report of one fax from the report templates of the core bundle.
class VLFaxReport
{
public:
    VLFaxReport() = delete;

    // Fills the report of `fax` and its transmissions and hands it to `delegate` through
    // renderPDFReport(), exactly once and synchronously, before this call returns; also for a
    // fax without transmissions and when the templates cannot be read (a minimal report then).
    // Reads the fax's number, line, pages, date and each transmission's reason, page range,
    // begin and finish date; writes nothing. Callers set a closed transmission's reason and
    // finish date first. Call it on the thread that owns the fax's context (the main thread).
    // The delegate is not kept; a null delegate receives nothing. A null fax gives a report
    // without values and no transmissions.
    static void generateFaxReportForFax(Fax* fax, VLFaxReportDelegate* delegate);
};
