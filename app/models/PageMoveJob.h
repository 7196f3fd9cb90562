#pragma once

#include "app/models/PageReorder.h"
#include "core/files/VLFaxFileManager.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The file work of one page move, done on a worker thread so the window answers meanwhile.
namespace PageMoveJob {

// What became of the working files.
struct WorkingFiles
{
    QString refusal;      // why the working document could not be reordered; empty when it was
    bool written = false; // "_orgfile.pdf" holds the new order
    VLFaxFileManager::WriteFailure failure = VLFaxFileManager::WriteFailure::None;
    QString failedPath; // the file that could not be written
    VLFaxFileManager::WriteFailure previewFailure = VLFaxFileManager::WriteFailure::None;
};

// "_orgfile.pdf" reordered and replaced, then "_processedFaxFile.pdf" replaced by `shown` (the
// shown document in the new order). The working document must have `shownPages` pages, as the
// page library that rendered the shown ones counts them; otherwise the same positions would
// move other pages, and nothing is written. The preview file is left to a rendering that holds
// it: that rendering is done again and writes it in the new order. Any thread.
[[nodiscard]] WorkingFiles moveWorkingFiles(const TWPDFIndexSet& indexes, quint64 toIndex,
                                            qsizetype shownPages, const QByteArray& shown);

// Called on the worker before a move's work, for tests that hold a move in flight.
void setWorkHook(std::function<void()> hook);
void callWorkHook();

} // namespace PageMoveJob
