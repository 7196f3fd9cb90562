/*
 * Rewrites the working document in the new page order, then the preview file when a shown document
 * was given and no rendering holds the render lock. Every outcome, refusal or write failure, is
 * reported in the returned WorkingFiles rather than thrown. A process-wide hook lets tests hold
 * the worker.
 */
#include "app/models/PageMoveJob.h"

#include "core/render/VLPDFGenerator.h"
#include "platform/WorkHook.h"

#include <QFile>

namespace PageMoveJob {

namespace {

WorkHook s_hook;

} // namespace

WorkingFiles moveWorkingFiles(const TWPDFIndexSet& indexes, quint64 toIndex, qsizetype shownPages,
                              const QByteArray& shown)
{
    WorkingFiles result;
    const QString workingPath = VLFaxFileManager::filePathForOriginale();
    QByteArray working;
    {
        QFile file(workingPath);
        if (!file.open(QIODevice::ReadOnly)) {
            result.refusal = file.errorString();
            return result;
        }
        working = PageReorder::reorderedPdfData(file.readAll(), indexes, toIndex, &result.refusal,
                                                shownPages);
    }
    // An empty reorder without a reason still gets one, so an empty refusal always means the
    // reorder succeeded.
    if (working.isEmpty()) {
        if (result.refusal.isEmpty())
            result.refusal = QStringLiteral("no pages");
        return result;
    }
    // Each file is replaced in one step (a file beside it renamed onto it): a crash leaves it
    // whole, in the old order or the new one.
    result.written = VLFaxFileManager::writeFileAtomically(workingPath, working, &result.failure);
    if (!result.written) {
        result.failedPath = workingPath;
        return result;
    }
    QMutex& renderLock = VLPDFGenerator::renderLock();
    // Using tryLock means the move never waits for a rendering: while one holds the lock, the
    // preview is not written here.
    if (shown.isEmpty() || !renderLock.tryLock())
        return result;
    const QString previewPath = VLFaxFileManager::filePathForProcessedFaxFile();
    if (!VLFaxFileManager::writeFileAtomically(previewPath, shown, &result.previewFailure))
        result.failedPath = previewPath;
    renderLock.unlock();
    return result;
}

void setWorkHook(std::function<void()> hook)
{
    s_hook.set(std::move(hook));
}

void callWorkHook()
{
    s_hook.call();
}

} // namespace PageMoveJob
