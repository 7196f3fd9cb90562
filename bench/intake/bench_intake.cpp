// Drops a PDF on the main window's page view and times the preview:
//
//   bench_intake [--pages N] [--runs R] [--threads T] [FILE]
//
// Without FILE, a document of N (default 50) text-and-drawing pages is made. For each run:
// the time from the drop until the first rendered page is shown in the page view, until the
// whole document is shown, the longest stall of the event loop meanwhile (the largest lateness
// of a 2 ms timer; the drop's own handling counts), and the most CPU time the main thread spent
// between two ticks. Run it offscreen (QT_QPA_PLATFORM=offscreen) or on a
// display; working files go to a temporary folder. --threads limits the renderer's threads.
#include "app/delegate/AppDelegate.h"
#include "app/views/DragDropPDFView.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

QByteArray makeDocument(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font = painter.font();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.drawText(QPointF(60, 80), QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
        font.setPixelSize(11);
        painter.setFont(font);
        for (int line = 0; line < 55; ++line)
            painter.drawText(QPointF(60, 120 + line * 12),
                             QStringLiteral("Line %1: The quick brown fox jumps over the lazy dog, "
                                            "0123456789 – Ärger über Öl.")
                                 .arg(line + 1));
        painter.setBrush(QColor::fromHsv((page * 37) % 360, 200, 200));
        painter.drawEllipse(QRectF(380, 740, 140, 70));
        painter.fillRect(QRectF(60, 760, 280, 40), QColor(90, 90, 90));
    }
    painter.end();
    return bytes;
}

// CPU time of the calling thread: a long stall with little of it was the scheduler's doing
// (other processes or the renderer's threads had the cores), not work on the main thread.
// The one-minute load average, which says how busy the machine was during a run.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 0)
               : QStringLiteral("?");
}

qint64 threadCpuNanoseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);

    int pages = 50;
    int runs = 3;
    QString input;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--pages") && i + 1 < arguments.size())
            pages = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--threads") && i + 1 < arguments.size())
            VLPDFGenerator::setMaximumRenderThreads(arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
        else
            input = arguments[i];
    }
    QString path = input;
    if (path.isEmpty()) {
        path = scratch.filePath(QStringLiteral("document.pdf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeDocument(pages)) < 0)
            return 1;
    }

    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    KeychainAccess::storePassword(QStringLiteral("secret"),
                                  QLatin1String(KeychainAccess::kPasswordAccount),
                                  QLatin1String(KeychainAccess::kFaxService));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("bench"), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("127.0.0.1:9"), QStringLiteral("serviceXmlRpcHost"));

    AppDelegate delegate;
    delegate.window->resize(1000, 800);
    delegate.window->show();
    QCoreApplication::processEvents();

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("document: %s\n",
                qPrintable(input.isEmpty() ? QStringLiteral("%1 made pages").arg(pages) : input));
    std::printf("%-4s %14s %14s %12s %16s %14s %8s %6s\n", "run", "first page ms", "all pages ms",
                "max stall ms", "while render ms", "main busy ms", "pages", "load");
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 maxStall = 0;
        qint64 maxStallRendering = 0; // while the pages are rendered, before the hand-over
        qint64 maxBusy = 0;           // the main thread's own CPU time between two ticks
        qint64 lastCpu = 0;
        qint64 firstShown = -1;
        qint64 allShown = -1;
        int shownPages = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNanoseconds();
            maxBusy = std::max(maxBusy, cpu - lastCpu);
            lastCpu = cpu;
            const qint64 stall = now - lastTick - 2'000'000;
            maxStall = std::max(maxStall, stall);
            if (firstShown < 0)
                maxStallRendering = std::max(maxStallRendering, stall);
            lastTick = now;
            QPdfDocument* document = delegate.pdfView->document();
            const int count = document && document->status() == QPdfDocument::Status::Ready
                                  ? document->pageCount()
                                  : 0;
            if (count > 0 && firstShown < 0)
                firstShown = now;
            if (count > shownPages)
                shownPages = count;
            if (allShown < 0 && !delegate.isRenderingPreview() && count > 0)
                allShown = now;
        });

        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        const qint64 dropCpu = threadCpuNanoseconds();
        clock.start();
        QCoreApplication::sendEvent(delegate.pdfView->viewport(), &enter);
        QCoreApplication::sendEvent(delegate.pdfView->viewport(), &drop);
        lastTick = clock.nsecsElapsed();
        lastCpu = threadCpuNanoseconds();
        // The drop's own work on the main thread (reading and writing the document) counts.
        maxStall = std::max<qint64>(maxStall, lastTick);
        qint64 maxBusyDrop = lastCpu - dropCpu;
        ticker.start();
        while (allShown < 0 && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        delete mime;
        std::printf("%-4d %14.1f %14.1f %12.1f %16.1f %14.1f %8d %6s\n", run, firstShown / 1e6,
                    allShown / 1e6, maxStall / 1e6, maxStallRendering / 1e6,
                    std::max(maxBusy, maxBusyDrop) / 1e6, shownPages, qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    return 0;
}
