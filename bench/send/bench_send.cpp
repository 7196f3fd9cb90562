// 1. A send of a 30-page document to three recipients against the service stand-in: the
//    longest stall of the main thread's event loop from the send action to the last outcome
//    (and on to the last report file), measured by a 2 ms repeating timer. Every recipient
//    must be sent and every report file written; otherwise the part ends with a non-zero
//    exit and a line saying what did not happen.
// 2. Opening the report window over a history of 100,000 faxes: from the action to the list's
//    first paint, against the store's own open and fetch of the same faxes; both in fresh
//    processes.
#include "app/delegate/AppDelegate.h"
#include "app/models/FaxHistoryModel.h"
#include "app/roles/ReportFileWriter.h"
#include "app/roles/ReportWindowController.h"
#include "app/roles/SendWorkflow.h"
#include "app/views/DragDropPDFView.h"
#include "app/views/TokenSearchField.h"
#include "core/files/VLFaxFileManager.h"
#include "core/send/VLFaxConnection.h"
#include "core/service/CVURLSession.h"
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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QMainWindow>
#include <QMessageBox>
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

// Ends part 1 with a line saying why it has no figures to give.
[[noreturn]] void sendFailed(const QString& why)
{
    std::fprintf(stderr, "bench_send: the send bench measured nothing: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

// The sheet the main window shows instead of sending, in words; empty when there is none.
QString sheetText(const AppDelegate& delegate)
{
    for (const QMessageBox* sheet : delegate.window->findChildren<QMessageBox*>()) {
        if (sheet->isVisible())
            return QStringLiteral("%1 \"%2 %3\"")
                .arg(sheet->objectName(), sheet->text(),
                     sheet->informativeText().replace(QLatin1Char('\n'), QStringLiteral(", ")));
    }
    return {};
}

int benchSend()
{
    const QStringList recipients{QStringLiteral("030 1111111"), QStringLiteral("030 2222222"),
                                 QStringLiteral("030 3333333")};
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());
    FaxServiceSim sim;
    if (!sim.start())
        sendFailed(QStringLiteral("the service stand-in did not start"));
    sim.useForService();
    if (!sim.control(QStringLiteral("step"), {{QStringLiteral("stepMs"), 200}}))
        sendFailed(QStringLiteral("the stand-in took no session step"));
    // A configured account: name, password, and the stand-in's fax line as the sending line.
    // The line's country is the one national numbers such as "030 1111111" are dialled in;
    // without it they are read in the locale's country, which on a machine without a German
    // locale makes every recipient one that cannot be dialled.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(FaxServiceSim::username(), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("4930555000101"), QStringLiteral("localUri"));
    defaults.setObject(QStringLiteral("sip:4930555000101@sip.calnivo.example"),
                       QStringLiteral("localSipUri"));
    defaults.setObject(QStringLiteral("sip.test"),
                       QLatin1String(InstallationSettings::kSipDomainKey));
    defaults.setObject(true, QStringLiteral("saveSendDocument"));
    defaults.synchronize();
    if (!KeychainAccess::storePassword(FaxServiceSim::password(), QStringLiteral("password"),
                                       QStringLiteral("calnivo Fax")))
        sendFailed(QStringLiteral("the password was not stored in the keychain"));
    if (!VLCoreDataController::sharedInstance()->managedObjectContext())
        sendFailed(QStringLiteral("the store did not open"));

    AppDelegate delegate;
    delegate.window->show();
    // What start-up does before any request: the certificates that let the stand-in be trusted
    // are loaded on a worker.
    CVURLSession::prepareTlsSettings();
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
    if (document->load(path) != QPdfDocument::Error::None || document->pageCount() != 30)
        sendFailed(QStringLiteral("the 30-page document did not open from %1").arg(path));
    delegate.pdfView->setDocument(document);
    delegate.O_callNumberTextField->setObjectValue(
        QVariantList(recipients.cbegin(), recipients.cend()));
    if (delegate.O_callNumberTextField->objectValue().size() != recipients.size())
        sendFailed(QStringLiteral("the recipient field took %1 of %2 recipients")
                       .arg(delegate.O_callNumberTextField->objectValue().size())
                       .arg(recipients.size()));

    QStringList sent;
    QStringList failed;
    bool finished = false;
    QList<Fax*> reported;
    QStringList notSaved;
    SendWorkflow* workflow = delegate.sendWorkflow();
    QObject::connect(workflow, &SendWorkflow::recipientSent, &delegate,
                     [&sent](const QString&, const QString& number) { sent.append(number); });
    QObject::connect(workflow, &SendWorkflow::recipientFailed, &delegate,
                     [&failed](const QString& title, const QString& number, const QString& reason) {
                         failed.append(QStringLiteral("%1 (%2 %3)").arg(number, title, reason));
                     });
    QObject::connect(workflow, &SendWorkflow::finished, &delegate,
                     [&finished] { finished = true; });
    QObject::connect(delegate.reportWriter(), &ReportFileWriter::reportWritten, &delegate,
                     [&reported](Fax* fax) { reported.append(fax); });
    QObject::connect(
        delegate.reportWriter(), &ReportFileWriter::reportNotSaved, &delegate,
        [&notSaved](const Fax* fax) { notSaved.append(fax ? fax->file() : QStringLiteral("?")); });

    // The same meter with nothing to do, for the machine's own noise.
    StallMeter meter;
    meter.start();
    spin([&] { return meter.elapsed() > 5000; });
    const double idle = meter.longest();

    meter.start();
    delegate.sendFax(nullptr);
    if (!delegate.isSending()) {
        const QString sheet = sheetText(delegate);
        sendFailed(QStringLiteral("the send action started no send%1")
                       .arg(sheet.isEmpty() ? QString() : QStringLiteral("; it showed ") + sheet));
    }
    if (!spin([&] { return finished; }))
        sendFailed(QStringLiteral("the send did not end within 600 s (%1 sent, %2 failed)")
                       .arg(sent.size())
                       .arg(failed.size()));
    const double toOutcome = meter.longest();
    const double outcomeAt = meter.elapsed();
    if (!failed.isEmpty() || sent.size() != recipients.size())
        sendFailed(QStringLiteral("%1 of %2 recipients sent; failed: %3")
                       .arg(sent.size())
                       .arg(recipients.size())
                       .arg(failed.join(QStringLiteral(", "))));
    if (!spin([&] { return reported.size() + notSaved.size() >= recipients.size(); }, 120'000))
        sendFailed(QStringLiteral("%1 of %2 report files written within 120 s")
                       .arg(reported.size())
                       .arg(recipients.size()));
    const double longest = meter.longest();
    if (!notSaved.isEmpty())
        sendFailed(
            QStringLiteral("reports not saved: %1").arg(notSaved.join(QStringLiteral(", "))));
    for (const Fax* fax : std::as_const(reported)) {
        const QString report = AppDelegate::reportFilePathForFax(fax);
        if (!QFileInfo(report).isFile() || QFileInfo(report).size() == 0)
            sendFailed(QStringLiteral("the report file %1 is missing").arg(report));
    }
    // The stand-in saw one session per recipient, each carried to its end.
    const QJsonArray sessions = sim.sessions();
    qsizetype sessionsSent = 0;
    for (const QJsonValue& session : sessions)
        sessionsSent +=
            session[QLatin1String("status")].toString() == QLatin1String("sent") ? 1 : 0;
    if (sessions.size() != recipients.size() || sessionsSent != recipients.size())
        sendFailed(QStringLiteral("the stand-in has %1 sessions, %2 of them sent")
                       .arg(sessions.size())
                       .arg(sessionsSent));

    std::printf("send of 30 pages to 3 recipients (3 sent, 3 report files): last outcome after "
                "%.0f ms (status every %lld s)\n",
                outcomeAt,
                static_cast<long long>(VLFaxConnection::kDefaultTrafficInterval.count() / 1000));
    std::printf("  longest event-loop stall, send action to last outcome: %.1f ms (limit 50 ms)\n",
                toOutcome);
    std::printf("  longest stall including the last report file:          %.1f ms\n", longest);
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
    // Both, each in its own process; either failing fails the whole.
    const int reportWindow = QProcess::execute(QCoreApplication::applicationFilePath(),
                                               {QStringLiteral("--report-window")});
    const int send =
        QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--send")});
    if (reportWindow != 0 || send != 0) {
        std::fprintf(stderr, "bench_send: report window part ended with %d, send part with %d\n",
                     reportWindow, send);
        return 1;
    }
    return 0;
}
