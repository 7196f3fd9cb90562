// 1. A send of a 30-page document to three recipients against the service stand-in: the
//    longest stall of the main thread's event loop from the send action to the last outcome
//    (and on to the last report file), measured by a 2 ms repeating timer.
// 2. Opening the report window over a history of 100,000 faxes: from the action to the list's
//    first paint, against the store's own open and fetch of the same faxes; both in fresh
//    processes.
#include "app/delegate/AppDelegate.h"
#include "app/models/FaxHistoryModel.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TokenSearchField.h"
#include "core/files/VLFaxFileManager.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/InstallationSettings.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "support/FaxServiceSim.h"
#include "support/TestDocuments.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kFaxes = 100000;
constexpr int kRuns = 5;

// The one-minute load average, which says how busy the machine was while measuring.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0) : QByteArray("?");
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Records the longest gap between ticks of a fast repeating timer.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            if (m_verbose && now - m_last > 20)
                std::fprintf(stderr, "stall %.1f ms at %.0f ms\n", now - m_last, now);
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    [[nodiscard]] double longest() const { return m_longest; }
    [[nodiscard]] double elapsed() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    bool m_verbose = qEnvironmentVariableIsSet("ORMELIND_BENCH_VERBOSE");
};

// False when `done` did not come true within `limitMs`.
bool spin(const std::function<bool()>& done, qint64 limitMs = 600'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

int benchSend()
{
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    FaxServiceSim sim;
    if (!sim.start())
        return 1;
    sim.useForService();
    sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 200}});
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(FaxServiceSim::username(), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("sip.test"),
                       QLatin1String(InstallationSettings::kSipDomainKey));
    defaults.setObject(true, QStringLiteral("saveSendDocument"));
    KeychainAccess::storePassword(FaxServiceSim::password(), QStringLiteral("password"),
                                  QStringLiteral("calnivo Fax"));
    if (!VLCoreDataController::sharedInstance()->managedObjectContext())
        return 1;

    AppDelegate delegate;
    delegate.window->show();
    // Thirty pages of text-like bars and a photo-like gradient, so the rendering has work.
    const QByteArray pdf = TestDocuments::makePdf(
        QList<QSizeF>(30, QSizeF(595, 842)), [](QPainter& painter, const QSizeF& size, int page) {
            QLinearGradient gradient(0, 0, size.width(), size.height());
            gradient.setColorAt(0, Qt::white);
            gradient.setColorAt(1, Qt::darkGray);
            painter.fillRect(QRectF(40, 420, size.width() - 80, 360), gradient);
            for (int line = 0; line < 30; ++line)
                painter.fillRect(QRectF(50, 40 + 12 * line, 300 + (line * 37 + page) % 180, 7),
                                 Qt::black);
        });
    const QString path = VLFaxFileManager::writeOriginaleFileForData(pdf);
    auto* document = new QPdfDocument(&delegate);
    document->load(path);
    delegate.pdfView->setDocument(document);
    delegate.O_callNumberTextField->setObjectValue({QStringLiteral("030 1111111"),
                                                    QStringLiteral("030 2222222"),
                                                    QStringLiteral("030 3333333")});

    // The same meter with nothing to do, for the machine's own noise.
    StallMeter meter;
    meter.start();
    spin([&] { return meter.elapsed() > 5000; });
    const double idle = meter.longest();

    meter.start();
    delegate.sendFax(nullptr);
    if (!spin([&] { return !delegate.isSending(); }))
        std::printf("the send did not end within 600 s\n");
    const double toOutcome = meter.longest();
    const double outcomeAt = meter.elapsed();
    if (!spin(
            [&] {
                return delegate.reportWriter()->receivedReportCount() > 0 &&
                       !delegate.isWritingReports();
            },
            120'000))
        std::printf("the reports were not all written within 120 s\n");
    std::printf("send of 30 pages to 3 recipients: last outcome after %.0f ms (status every 4 s)\n",
                outcomeAt);
    std::printf("  longest event-loop stall, send action to last outcome: %.1f ms (limit 50 ms)\n",
                toOutcome);
    std::printf("  longest stall including the last report file:          %.1f ms\n",
                meter.longest());
    std::printf("  longest stall of the idle window over 5 s before the send: %.1f ms\n", idle);
    std::printf("  load average (1 min) at the end: %s\n", loadAverage().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

// Child: the store's own open and fetch of every fax, newest first.
int childFetch()
{
    QElapsedTimer timer;
    timer.start();
    VLCoreDataController controller;
    VLFetchRequest request(QStringLiteral("Fax"));
    request.sortDescriptors = {{QStringLiteral("date"), false}};
    const auto faxes = controller.managedObjectContext()->fetchObjects<Fax>(request);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (!faxes || faxes->size() != kFaxes)
        return 1;
    std::printf("%.3f\n", elapsed);
    std::fflush(stdout);
    std::_Exit(0);
}

// Child: the report window from the action to the list's first paint.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

int childWindow()
{
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    AppDelegate delegate;
    QElapsedTimer timer;
    timer.start();
    // The store opens on first use, as the fetch above opens it.
    delegate.loadReportWindow();
    PaintWatch watch;
    delegate.reportWindowController()->tableView()->viewport()->installEventFilter(&watch);
    delegate.showReportWindow(nullptr);
    spin([&] { return watch.painted; });
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (delegate.reportWindowController()->model()->rowCount() != kFaxes)
        return 1;
    std::printf("%.3f\n", elapsed);
    std::fflush(stdout);
    std::_Exit(0);
}

double runChild(const QString& mode, const QString& dataHome)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {mode});
    process.waitForFinished(-1);
    bool ok = false;
    const double value =
        QString::fromLatin1(process.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (process.exitCode() != 0 || !ok) {
        std::fprintf(stderr, "%s failed\n", qPrintable(mode));
        std::exit(1);
    }
    return value;
}

int benchReportWindow()
{
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        if (!context)
            return 1;
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        for (int i = 0; i < kFaxes; ++i) {
            Fax* fax = context->insertNewObject<Fax>();
            fax->setDate(start.addSecs(i * 300));
            fax->setNumber(QStringLiteral("+4930%1").arg(i, 7, 10, QLatin1Char('0')));
            fax->setFile(QStringLiteral("2024-01-01_00-00-00-%1.pdf").arg(fax->number()));
            fax->setPages(1 + i % 9);
            Connection* connection = context->insertNewObject<Connection>();
            connection->setReason(i % 17 == 0 ? QStringLiteral("486") : QStringLiteral("0"));
            connection->setFax(fax);
        }
        if (!context->save())
            return 1;
    }
    QList<double> fetch;
    QList<double> window;
    for (int run = 0; run < kRuns; ++run) {
        fetch << runChild(QStringLiteral("--child-fetch"), dataHome.path());
        window << runChild(QStringLiteral("--child-window"), dataHome.path());
    }
    std::printf("report window over %d faxes, fresh processes, median of %d:\n", kFaxes, kRuns);
    std::printf("  store open + fetch newest first: %.1f ms\n", median(fetch));
    std::printf("  action to the list's first paint: %.1f ms (%.2f x, limit 3 x)\n", median(window),
                median(window) / median(fetch));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scratch folders for settings, store and working files, shared with the children.
    std::unique_ptr<QTemporaryDir> scratch;
    if (qEnvironmentVariableIsEmpty("ORMELIND_BENCH_SCRATCH")) {
        scratch = std::make_unique<QTemporaryDir>();
        const QByteArray root = QFile::encodeName(scratch->path());
        qputenv("ORMELIND_BENCH_SCRATCH", root);
        qputenv("HOME", root + "/home");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_CACHE_HOME", root + "/cache");
    }
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--child-fetch")))
        return childFetch();
    if (arguments.contains(QStringLiteral("--child-window")))
        return childWindow();
    if (arguments.contains(QStringLiteral("--report-window")))
        return benchReportWindow();
    if (arguments.contains(QStringLiteral("--send")))
        return benchSend();
    // Both, each in its own process.
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-window")});
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--send")});
    return 0;
}
