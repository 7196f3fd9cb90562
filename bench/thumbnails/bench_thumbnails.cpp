// Times the page thumbnails of a 200-page fax-look document in the main window: how soon the
// list appears, how the images fill in and the longest stall of the event loop meanwhile, and
// what one page move costs (thumbnails, shown document and both working files).
//
//   bench_thumbnails [--pages N] [--drops N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; the working files go to a temporary
// folder. The document is made on the spot and rendered to the fax look once, untimed.
#include "app/delegate/AppDelegate.h"
#include "app/models/PageMoveJob.h"
#include "app/models/TWPDFThumbnailModel.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TWPDFCollectionView.h"
#include "bench/support/StallMonitor.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// A letter-size document of text pages with a frame and a heading each.
QByteArray sourceDocument(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawRect(QRectF(36, 36, 540, 720));
        QFont font = painter.font();
        font.setPointSize(48);
        painter.setFont(font);
        painter.drawText(QRectF(36, 60, 540, 80), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(page + 1));
        font.setPointSize(10);
        painter.setFont(font);
        for (int line = 0; line < 50; ++line)
            painter.drawText(
                QPointF(60, 180 + line * 11),
                QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.")
                    .arg(line + 1)
                    .arg(page + 1));
    }
    painter.end();
    return bytes;
}

using BenchSupport::StallMonitor;
using BenchSupport::waitFor;

// CPU time of the calling thread, in milliseconds: what a step costs, apart from waiting for a
// core on a busy machine.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

// The one-minute load average, which says how busy the machine was while measuring.
static QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pages = 200;
    int drops = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pages"))
            pages = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--drops"))
            drops = args[i + 1].toInt();
    }
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    QDir().mkpath(QFileInfo(VLFaxFileManager::filePathForOriginale()).absolutePath());

    const QByteArray source = sourceDocument(pages);
    QByteArray preview;
    VLPDFGenerator::generatePDFWithData(source, QString(), 0, 2, &preview);
    VLFaxFileManager::writeOriginaleFileForData(source);
    std::printf("load average (1 min) at the start: %s\n", loadAverage().constData());
    std::printf("document: %d pages, source %.1f MiB, fax look %.1f MiB\n", pages,
                source.size() / 1048576.0, preview.size() / 1048576.0);

    AppDelegate delegate;
    delegate.window->resize(1100, 800);
    delegate.window->show();
    QCoreApplication::processEvents();
    TWPDFCollectionView* view = delegate.collectionView;
    TWPDFThumbnailModel* items = view->items();

    StallMonitor monitor;
    monitor.start();
    QElapsedTimer clock;
    clock.start();
    auto* document = new QPdfDocument(static_cast<QObject*>(delegate.window));
    TWPDFCollectionView::setDocumentData(document, preview);
    auto* buffer = new QBuffer(document);
    buffer->setData(preview);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    delegate.pdfView->setDocument(document);
    waitFor([&] { return items->rowCount() == pages; }, 10000);
    const qint64 listShown = clock.elapsed();
    // The page view's own loading and first painting, apart from the thumbnails' work.
    waitFor([&] { return clock.elapsed() > listShown + 300; }, 10000);
    const qint64 loadStall = monitor.stop();
    monitor.start();

    const auto visibleFilled = [&] {
        const QModelIndex first = view->indexAt(QPoint(5, 5));
        const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 5));
        const int to = last.isValid() ? last.row() : items->rowCount() - 1;
        for (int row = first.isValid() ? first.row() : 0; row <= to; ++row) {
            if (items->cachedImageAt(row).isNull())
                return false;
        }
        return true;
    };
    waitFor(visibleFilled, 30000);
    const qint64 firstFilled = clock.elapsed();

    // Scroll through the whole list while the images come in.
    QTimer scroller;
    scroller.setInterval(15);
    QObject::connect(&scroller, &QTimer::timeout, view, [view] {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep() / 2));
    });
    scroller.start();
    const auto allFilled = [&] {
        for (int row = 0; row < items->rowCount(); ++row) {
            if (items->cachedImageAt(row).isNull())
                return false;
        }
        return true;
    };
    const bool complete = waitFor(allFilled, 120000);
    scroller.stop();
    const qint64 everyFilled = clock.elapsed();
    const qint64 stall = monitor.stop();

    std::printf("list of %d thumbnails shown after %lld ms\n", items->rowCount(),
                static_cast<long long>(listShown));
    std::printf("visible thumbnails filled in after %lld ms\n",
                static_cast<long long>(firstFilled));
    std::printf("all thumbnails filled in (scrolling through) after %lld ms%s\n",
                static_cast<long long>(everyFilled), complete ? "" : " (incomplete)");
    std::printf("longest event-loop stall while the document loads (page view and list, first "
                "300 ms): %lld ms\n",
                static_cast<long long>(loadStall));
    std::printf("longest event-loop stall while the thumbnails fill in: %lld ms\n",
                static_cast<long long>(stall));

    // Page moves: one page each, dropped elsewhere; timed from the drop to the written files and
    // the reordered pages shown, with the longest stall of the event loop meanwhile.
    std::vector<double> times;
    std::vector<double> cpu;
    std::vector<double> stalls;
    int pending = 0;
    for (int i = 0; i < drops; ++i) {
        const quint64 from = quint64((37 * i + 11) % pages);
        const quint64 to = quint64((53 * i + 101) % pages);
        QMimeData data;
        view->collectionViewWriteItemsAtIndexes({from}, &data);
        bool finished = false;
        const QMetaObject::Connection done = QObject::connect(
            view, &TWPDFCollectionView::pageMoveFinished, view, [&finished] { finished = true; });
        QElapsedTimer dropClock;
        dropClock.start();
        monitor.start();
        const double cpuStart = threadCpuMs();
        view->collectionViewAcceptDrop(&data, to, TWPDFDropOperation::On);
        waitFor([&] { return finished && document->status() == QPdfDocument::Status::Ready; },
                10000);
        cpu.push_back(threadCpuMs() - cpuStart);
        times.push_back(double(dropClock.nsecsElapsed()) / 1e6);
        stalls.push_back(double(monitor.stop()));
        QObject::disconnect(done);
        pending += items->pendingImageCount();
        QCoreApplication::processEvents();
    }
    std::printf("drop of one page (%d drops): median %.1f ms, longest %.1f ms to the files written "
                "and the pages shown (main-thread CPU median %.1f ms); thumbnails made again: %d\n",
                drops, median(times), *std::max_element(times.begin(), times.end()), median(cpu),
                pending);
    std::printf("longest event-loop stall during a page move: median %.1f ms, longest %.1f ms "
                "(load %s)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()),
                loadAverage().constData());

    // The move's file work alone, on its worker: the working document reordered and both
    // working files replaced (with their sync to disk).
    std::vector<double> writes;
    const QByteArray shown = TWPDFCollectionView::documentData(document);
    for (int i = 0; i < drops; ++i) {
        QElapsedTimer writeClock;
        writeClock.start();
        (void)PageMoveJob::moveWorkingFiles({quint64(i % pages)}, quint64(i % pages), pages, shown);
        writes.push_back(double(writeClock.nsecsElapsed()) / 1e6);
    }
    std::printf("of which the worker's file work: median %.1f ms, longest %.1f ms\n",
                median(writes), *std::max_element(writes.begin(), writes.end()));
    VLFaxFileManager::deleteAllTempFiles();
    std::printf("load average (1 min) at the end: %s\n", loadAverage().constData());
    return 0;
}
