#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class Fax;
class VLManagedObjectContext;

// Writes the report files: a report's HTML is drawn into PDF off the main thread and joined,
// with the sent pages when "saveSendDocument" is set, into its fax's report file. Reports are
// written one at a time, in the order they arrive. Knows no window.
class ReportFileWriter : public QObject
{
    Q_OBJECT

public:
    explicit ReportFileWriter(QObject* parent = nullptr);
    ~ReportFileWriter() override;

    // Queues the report of `fax`; it is written in a later turn of the event loop.
    void writeReport(const QString& html, Fax* fax);

    // Reports waiting (the one being drawn excluded).
    [[nodiscard]] int pendingReportCount() const { return int(m_pendingReports.size()); }
    // Whether a report is being drawn or waiting.
    [[nodiscard]] bool isWriting() const { return m_drawing || !m_pendingReports.isEmpty(); }
    // The fax whose report is being drawn, or was drawn last.
    [[nodiscard]] Fax* currentFax() const;
    // How many reports were handed to this writer.
    [[nodiscard]] int receivedReportCount() const { return m_received; }

    // Where a fax's report file is read: in its own report folder when its bookmark resolves
    // (`scopedFolder` is then that folder), else in "Documents" of the application support
    // folder.
    [[nodiscard]] static QString reportFilePathForFax(const Fax* fax,
                                                      QString* scopedFolder = nullptr);
    // The faxes whose report's writing was interrupted (the application ended between the
    // transmission's close and its report file), oldest first. Whether a report file exists
    // decides nothing: the user may have deleted it.
    [[nodiscard]] static QList<Fax*> faxesWithReportsPending(VLManagedObjectContext* context);
    // A report's HTML drawn as one PDF page as wide as an A4 page and as tall as the whole
    // report (at least as tall as that A4 page); callable from any thread.
    [[nodiscard]] static QByteArray pdfDataForHtml(const QString& html);

Q_SIGNALS:
    // The report file of `fax` was written, or its writing was tried (not for a fax gone
    // meanwhile); either way the fax's report is no longer pending.
    void reportWritten(Fax* fax);
    // The report file of `fax` could not be written (a full disk, a report folder gone).
    void reportNotSaved(const Fax* fax);

private:
    void drawNextReport();
    // Writes the report file of `fax` from its drawn report: joined and read back on a worker
    // (ReportJoin, through a scratch file of its own); the next report waits for it.
    void saveReport(const QByteArray& pdfData, Fax* fax);
    void reportFileDone(Fax* fax, bool saved);

    struct PendingReport
    {
        QString html;
        QPointer<Fax> fax;
    };
    QList<PendingReport> m_pendingReports;
    QPointer<Fax> m_currentFax;
    bool m_drawing = false; // a report is being drawn into PDF or joined off the main thread
    int m_received = 0;
};
