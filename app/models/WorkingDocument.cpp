/*
 * Runs edits of the working fax files one at a time on a single worker thread, and reports each
 * result on the owner's thread in the order the edits were asked for. run wraps each edit in a
 * shared Pending record queued in m_pending. The worker fills in the failure and whether the
 * document changed, then posts deliverReady, which pops finished records from the front, raises
 * m_generation for changing ones, calls their callbacks and emits changed. settle waits for the
 * worker and delivers everything; bytesForSend and removeFiles use it to see the files after every
 * queued edit.
 */
#include "app/models/WorkingDocument.h"

#include "core/files/OBApplicationHelper.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "platform/WorkHook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <utility>

namespace {

// The hook is called on the worker before each edit and is shared by every WorkingDocument.
WorkHook s_hook;

// No fax document comes near this; reading a larger one whole would only waste memory.
constexpr qint64 kMaxAppendBytes = qint64(128) * 1024 * 1024;

// The working files' folder is made by the history store at start-up; nothing here depends on
// that having worked.
void ensureWorkingFolder()
{
    OBApplicationHelper::makeApplicationSupportFolder();
}

} // namespace

struct WorkingDocument::Pending
{
    std::function<Failure(bool& changed)> work;
    Done done;
    // Set by the worker after failure and changed, so the owner's thread, once it sees this true,
    // also sees those values.
    std::atomic<bool> finished = false;
    // Written by the worker before `finished`.
    Failure failure = Failure::None;
    // Starts true: an edit that does not clear it counts as changing the document.
    bool changed = true;
};

WorkingDocument::WorkingDocument(QObject* parent) : QObject(parent)
{
    // One thread runs edits in the order they were started, so each edit sees the files the one
    // before left.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("WorkingDocument"));
}

WorkingDocument::~WorkingDocument()
{
    // A write under way finishes: the working files are never left to a thread that outlives
    // their owner.
    m_worker.waitForDone();
}

void WorkingDocument::run(std::function<Failure(bool& changed)> work, Done done)
{
    auto pending = std::make_shared<Pending>();
    pending->work = std::move(work);
    pending->done = std::move(done);
    m_pending.push_back(pending);
    m_worker.start([this, pending] {
        s_hook.call();
        // A job with no work finishes with no failure and counts as a change.
        pending->failure = pending->work ? pending->work(pending->changed) : Failure::None;
        pending->finished = true;
        // This object outlives the job (its destructor waits for it); a call still queued
        // when it goes is dropped with it.
        QMetaObject::invokeMethod(this, &WorkingDocument::deliverReady, Qt::QueuedConnection);
    });
}

void WorkingDocument::deliverReady()
{
    // In the order asked for; an answer given by settle() is not given again.
    while (!m_pending.empty() && m_pending.front()->finished) {
        const std::shared_ptr<Pending> pending = m_pending.front();
        m_pending.pop_front();
        // The generation is raised before the callback runs, and the signal carries the raised
        // value.
        if (pending->changed)
            ++m_generation;
        if (pending->done)
            pending->done(pending->failure);
        if (pending->changed)
            Q_EMIT changed(m_generation);
    }
}

void WorkingDocument::settle()
{
    m_worker.waitForDone();
    deliverReady();
}

QByteArray WorkingDocument::bytesForSend()
{
    settle();
    // After settle, every queued edit is on disk. An unreadable file gives empty bytes.
    QFile file(VLFaxFileManager::filePathForOriginale());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WorkingDocument::append(const QString& path,
                             std::function<void(Failure failure, bool read)> done)
{
    // Shared between the worker and the callback: the worker sets it before the job is marked
    // finished, and the callback reads it afterwards.
    auto read = std::make_shared<bool>(false);
    run(
        [path, read](bool& changed) {
            QString reason;
            const std::optional<QByteArray> bytes =
                RegularFile::read(path, kMaxAppendBytes, &reason);
            if (!bytes) {
                systemLog(
                    QStringLiteral("Cannot read the document %1: %2").arg(logField(path), reason));
                // An unreadable file is not a failure. The callback gets Failure::None with read
                // false, and the generation stays the same.
                changed = false;
                return Failure::None;
            }
            *read = true;
            ensureWorkingFolder();
            Failure failure = Failure::None;
            VLFaxFileManager::writeFaxAppendFileForData(*bytes, &failure);
            if (failure != Failure::None)
                return failure;
            // The appended file's pages go after the working document's, and the result replaces
            // the working document.
            return VLPDFGenerator::combinePDFURLs(
                {VLFaxFileManager::fileURLForOriginale(), VLFaxFileManager::fileURLForFaxAppend()},
                VLFaxFileManager::fileURLForOriginale(), false);
        },
        [done = std::move(done), read](Failure failure) {
            if (done)
                done(failure, *read);
        });
}

void WorkingDocument::putCoverInFront(const QByteArray& cover, bool replacing, bool hasDocument,
                                      Done done)
{
    run(
        [cover, replacing, hasDocument](bool&) {
            ensureWorkingFolder();
            Failure failure = Failure::None;
            VLFaxFileManager::writeFaxCoverFileForData(cover, &failure);
            if (failure != Failure::None)
                return failure;
            const QUrl coverURL = VLFaxFileManager::fileURLForFaxCover();
            const QUrl working = VLFaxFileManager::fileURLForOriginale();
            // With a document, the cover is combined into it and `replacing` is passed through.
            // Without one, the cover alone becomes the working document.
            if (hasDocument)
                return VLPDFGenerator::combineCoverSheet(coverURL, working, working, replacing);
            return VLPDFGenerator::combinePDFURLs({coverURL}, working, false);
        },
        std::move(done));
}

void WorkingDocument::takeCoverOut(Done done)
{
    run(
        [](bool& changed) {
            // Without a cover file there is nothing to take out, and the document counts as
            // unchanged.
            if (!QFile::exists(VLFaxFileManager::filePathForFaxCover())) {
                changed = false;
                return Failure::None;
            }
            const QUrl working = VLFaxFileManager::fileURLForOriginale();
            // The cover is page 1. The cover file is deleted even when removing the page failed,
            // and that failure is returned.
            const Failure failure = VLPDFGenerator::removePage(1, working, working);
            VLFaxFileManager::deleteFaxCoverFile();
            return failure;
        },
        std::move(done));
}

void WorkingDocument::deletePages(const TWPDFIndexSet& positions, Done done)
{
    QList<qint64> pages;
    // Positions are 0-based and pages 1-based: positions {0, 2} remove pages 1 and 3.
    for (const quint64 position : positions)
        pages.append(qint64(position) + 1);
    run(
        [pages](bool&) {
            const QUrl working = VLFaxFileManager::fileURLForOriginale();
            return VLPDFGenerator::removePages(pages, working, working);
        },
        std::move(done));
}

void WorkingDocument::removeFiles()
{
    run(
        [](bool&) {
            VLFaxFileManager::deleteAllTempFiles();
            return Failure::None;
        },
        {});
    // Waiting here means the files are gone when removeFiles returns.
    settle();
}

void WorkingDocument::setWorkHook(std::function<void()> hook)
{
    s_hook.set(std::move(hook));
}
