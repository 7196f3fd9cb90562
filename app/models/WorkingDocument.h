#pragma once

#include "app/models/PageReorder.h"
#include "core/files/VLFaxFileManager.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>

// The working document "_orgfile.pdf" and its scratch files ("_cover", "_append", "_merge"):
// the only object that writes them. All their file work runs in the order it was asked for on
// one worker thread, so the window answers meanwhile and no two writes meet. Each change's
// answer comes on the main thread, in order, after which `generation()` counts it and
// changed() tells it. Whoever reads the document for a send reads it through bytesForSend(),
// which first lets every change asked for before it end.
class WorkingDocument : public QObject
{
    Q_OBJECT

public:
    using Failure = VLFaxFileManager::WriteFailure;
    // A change's answer on the main thread: whether it was written, and what went wrong.
    using Done = std::function<void(Failure failure)>;

    explicit WorkingDocument(QObject* parent = nullptr);
    ~WorkingDocument() override;

    // The worker on which all file work of the working document runs; work that belongs to
    // another object (a document's intake, a page move) is started on it, never elsewhere.
    [[nodiscard]] QThreadPool* worker() { return &m_worker; }

    // Appends the pages of the PDF file at `path`; a file that cannot be read changes nothing
    // (`done` gets None and `read` false).
    void append(const QString& path, std::function<void(Failure failure, bool read)> done);
    // Puts `cover` (a one-page PDF) in front of the working document; `replacing`: its page 1
    // is the former cover page and goes. Without a working document the cover alone becomes it.
    void putCoverInFront(const QByteArray& cover, bool replacing, bool hasDocument, Done done);
    // Takes the cover page (page 1) out.
    void takeCoverOut(Done done);
    // Deletes the pages at `positions` (0-based) in one pass; at least one page stays.
    void deletePages(const TWPDFIndexSet& positions, Done done);
    // Removes the working files (a new fax), after the work asked for before.
    void removeFiles();

    // Runs `work` on the worker after the work asked for before, and `done` with its answer on
    // the main thread (unless this object goes first). `work` sets `changed` false when it
    // left the working document as it was; only a change is counted and told.
    void run(std::function<Failure(bool& changed)> work, Done done);

    // Waits for every piece of work asked for so far and gives their answers now.
    void settle();
    // The working document as it is once the work asked for so far is done; empty when there
    // is none.
    [[nodiscard]] QByteArray bytesForSend();

    // Changes counted so far (each answered change adds one).
    [[nodiscard]] quint64 generation() const { return m_generation; }
    // Whether work asked for is not yet answered.
    [[nodiscard]] bool isBusy() const { return !m_pending.empty(); }

    // Called on the worker before each piece of work, for tests that hold the work under way.
    static void setWorkHook(std::function<void()> hook);

Q_SIGNALS:
    // A change was answered; `generation` counts it.
    void changed(quint64 generation);

private:
    struct Pending;
    void deliverReady();

    QThreadPool m_worker;
    quint64 m_generation = 0;
    std::deque<std::shared_ptr<Pending>> m_pending; // asked for, in order, not yet answered
};
