#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// The file work of a fax's report, done on a worker thread: nothing of it touches the history
// or a window, and no file of it is one the working document uses.
namespace ReportJoin {

struct Job
{
    QByteArray reportPages; // the report drawn as PDF
    QStringList keptPages;  // further PDF files whose pages follow the report's (the sent pages)
    QUrl destination;       // the report file, as VLPDFGenerator::combinePDFURLs() places it
    QString written;        // where the report file is then read back from
    QString writtenFolder;  // a bookmarked folder to open for reading it; empty for none
};

// The report's pages go to a file of their own beside the working files (removed afterwards),
// are joined with `keptPages` onto `destination` through "_reportjoin.pdf", and the result is
// read back: true when it is a readable PDF of at least one page. A full disk can leave a
// cut-off file behind: only a readable report counts.
[[nodiscard]] bool writeReport(const Job& job);

} // namespace ReportJoin
