// Times what the changes of a large working document cost the main thread: deleting ten
// selected pages, adding a document, putting the cover page in front and moving a page, each
// from the command to its file work answered, with the longest stall of the event loop
// meanwhile and how long the working document's worker took.
//
//   bench_workingdocument [--pages N] [--rounds N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; the working files go to a temporary
// folder. No account is set up, so no preview is rendered: only the working document's work
// is measured.
#include "app/delegate/AppDelegate.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/models/WorkingDocument.h"
#include "app/roles/CoverSheet.h"
#include "app/roles/Preview.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "bench/support/StallMonitor.h"
#include "core/files/VLFaxFileManager.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A letter-size document of text pages.
QByteArray sourceDocument(int pages)
{
    // Resolution 72 makes one unit a point, so letter size is 612 by 792 units and the frame at 36
    // leaves half an inch on each side (36 + 540 = 576, 36 + 720 = 756).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer already starts on a page, so a new page is asked for only before the second
        // and later ones.
        if (page > 0)
            writer.newPage();
        painter.drawRect(QRectF(36, 36, 540, 720));
        for (int line = 0; line < 50; ++line)
            painter.drawText(QPointF(60, 120 + line * 12),
                             QStringLiteral("Line %1 of page %2: the quick brown fox.")
                                 .arg(line + 1)
                                 .arg(page + 1));
    }
    // Ending the painter finishes the PDF in the buffer; the bytes are complete only after this.
    painter.end();
    return bytes;
}

using BenchSupport::StallMonitor;
using BenchSupport::waitFor;

// Sorts a copy, so the caller's figures keep their order; an even count gives the upper middle
// value, e.g. {1, 2, 3, 4} gives 3, and none gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The first field of /proc/loadavg is the one-minute load; "?" when the file cannot be opened.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}

void showDocument(AppDelegate& delegate, const QByteArray& bytes)
{
    // The document belongs to the window and the buffer to the document, so the bytes it loads
    // from stay open as long as the document lives.
    auto* document = new QPdfDocument(static_cast<QObject*>(delegate.window));
    TWPDFCollectionView::setDocumentData(document, bytes);
    auto* buffer = new QBuffer(document);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    delegate.pdfView->setDocument(document);
}

// One entry per round in each list, in milliseconds.
struct Figures
{
    std::vector<double> call;  // the command's own time on the main thread
    std::vector<double> stall; // the longest event-loop stall until the work is answered
    std::vector<double> total; // until the work is answered
};

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, so the standard locations, and with them the folder of the
    // working files, point into the temporary folder, and the platform choice takes effect.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pages = 300;
    int rounds = 5;
    const QStringList args = app.arguments();
    // A flag needs a value after it, so a trailing "--pages" is ignored; a value that is not a
    // number reads as 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    // An in-memory keychain keeps the run away from the system's store.
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    // The working files are written under this folder, so it is made before the first write.
    QDir().mkpath(QFileInfo(VLFaxFileManager::filePathForOriginale()).absolutePath());
    const QByteArray source = sourceDocument(pages);
    const QString added = scratch.filePath(QStringLiteral("added.pdf"));
    {
        QFile file(added);
        file.open(QIODevice::WriteOnly);
        // The ten-page document that the add command receives from the chooser set below.
        file.write(sourceDocument(10));
    }
    std::printf("load average (1 min) at the start: %s\n", loadAverage().constData());
    std::printf("document: %d pages, %.1f MiB\n", pages, source.size() / 1048576.0);

    AppDelegate delegate;
    delegate.window->resize(1100, 800);
    delegate.window->show();
    // The chooser answers the open panel with the prepared file, so adding a document needs no
    // dialog.
    delegate.setOpenPanelChooser([added](QWidget*) { return added; });
    // Lets the shown window be laid out before the first command.
    QCoreApplication::processEvents();
    TWPDFCollectionView* view = delegate.collectionView;
    Preview* preview = delegate.preview();
    WorkingDocument* working = preview->workingDocument();
    StallMonitor monitor;

    // Each round starts from the whole document, shown and standing for the working document.
    const auto fresh = [&] {
        // The previous command's work must be finished before its original is overwritten and the
        // view reset.
        working->settle();
        VLFaxFileManager::writeOriginaleFileForData(source);
        preview->setDocumentPath(VLFaxFileManager::fileURLForOriginale());
        delegate.coverSheet()->setHasCoverSheet(false);
        showDocument(delegate, source);
        // A round starts only once the thumbnail list has a row for every page, waiting up to ten
        // seconds.
        waitFor([&] { return view->items()->rowCount() == pages; }, 10000);
        preview->markShownPagesCurrent();
    };
    const auto measure = [&](Figures& figures, const std::function<void()>& command) {
        fresh();
        QElapsedTimer clock;
        // The monitor runs from before the command until the answer, so its longest stall covers
        // both.
        monitor.start();
        clock.start();
        command();
        // Read before any waiting, so this counts only the command's synchronous part.
        figures.call.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Answered means the working document is idle and no page move is running in the view,
        // within 60 seconds.
        waitFor([&] { return !working->isBusy() && !view->isMovingPages(); }, 60000);
        figures.total.push_back(double(clock.nsecsElapsed()) / 1e6);
        figures.stall.push_back(double(monitor.stop()));
    };

    Figures deletion;
    Figures addition;
    Figures cover;
    Figures move;
    // Each round measures the four commands in the same order, each from a freshly restored
    // document.
    for (int round = 0; round < rounds; ++round) {
        measure(deletion, [&] {
            view->selectionModel()->clearSelection();
            // With 300 pages, round 0 selects rows 0, 29, ..., 261 and each later round shifts
            // them down by one.
            for (int i = 0; i < 10; ++i)
                view->selectionModel()->select(view->items()->index((i * 29 + round) % pages),
                                               QItemSelectionModel::Select);
            delegate.deletePage(nullptr);
        });
        measure(addition, [&] { delegate.addPage(nullptr); });
        measure(cover, [&] {
            // The cover sheet is switched on and given a recipient before it is confirmed.
            delegate.coverSheet()->useCoverSheet()->setChecked(true);
            delegate.coverSheet()->tmpCoverTo()->setPlainText(QStringLiteral("Someone"));
            delegate.coverSheetOK();
        });
        measure(move, [&] {
            QMimeData data;
            // With 300 pages, round 0 drags row 11 onto row 101 and round 1 drags row 48 onto row
            // 154.
            const quint64 from = quint64((37 * round + 11) % pages);
            // The page goes into mime data as a drag would carry it, then is dropped on the target
            // row.
            view->collectionViewWriteItemsAtIndexes({from}, &data);
            view->collectionViewAcceptDrop(&data, quint64((53 * round + 101) % pages),
                                           TWPDFDropOperation::On);
        });
    }
    // Each line gives the median and longest command time, the median and longest stall, and the
    // median time to the answer.
    const auto report = [](const char* name, const Figures& f) {
        std::printf("%-34s command %.1f ms (longest %.1f), event-loop stall median %.1f ms "
                    "(longest %.1f), answered after %.1f ms\n",
                    name, median(f.call), *std::max_element(f.call.begin(), f.call.end()),
                    median(f.stall), *std::max_element(f.stall.begin(), f.stall.end()),
                    median(f.total));
    };
    report("delete 10 selected pages:", deletion);
    report("add a 10-page document:", addition);
    report("cover page in front:", cover);
    report("move one page:", move);
    std::printf("load average (1 min) at the end: %s\n", loadAverage().constData());
    // The last command's work is settled before the working files are removed.
    working->settle();
    VLFaxFileManager::deleteAllTempFiles();
    return 0;
}
