// Time from process start to the main window's first paint, with a history of 100,000 faxes
// and an address book of 30,000 entries, against an empty Qt Widgets main window; both as
// fresh processes, one after the other, in one run. Also reported: when the history (newest
// first) and the address book are in memory, which happens after the first paint, and what
// start-up's look for reports a killed run left unwritten costs.
#include "app/addressbook/PhoneBook.h"
#include "app/delegate/ApplicationMain.h"
#include "app/roles/ReportFileWriter.h"
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "platform/UserDefaults.h"
#include "platform/addressbook/ABAddressBook.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Number of fax records makeHistory writes; the child's check fails the run unless the fetch
// returns exactly this many.
constexpr int kFaxes = 100000;
constexpr int kPersons = 10000; // three numbers each: 30,000 entries
// Each round starts one empty-window child and one application child, so each median below is
// taken over seven values (sorted index 3).
constexpr int kRounds = 7;

// Prints a marker line that timedStart looks for in the child's output; a negative value prints
// the word alone. The flush matters because stdout into a pipe is block-buffered, and the parent
// times the moment the line arrives.
void say(const char* line, double value = -1)
{
    if (value < 0)
        std::printf("%s\n", line);
    else
        std::printf("%s %.1f\n", line, value);
    std::fflush(stdout);
}

// Reports the first paint of `window` on stdout.
class PaintReporter : public QObject
{
public:
    explicit PaintReporter(QWidget* window) { window->installEventFilter(this); }

protected:
    // Only the first paint counts: the filter removes itself, so later paints are not reported.
    // The marker is deferred by a zero timer so it goes out once the current paint event has been
    // handled. Returning false lets the paint go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                say("PAINTED");
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

// Baseline child for "--empty": a bare main window that prints PAINTED after its first paint and
// then leaves the event loop, so the process ends with exit code 0.
int runEmptyWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1100, 760);
    PaintReporter reporter(&window);
    window.show();
    return QApplication::exec();
}

// Child for "--app": starts the real application and prints PAINTED, then DATA and PENDING with
// their times. It ends through std::_Exit, with 0 on success or 1 when a check fails.
int runApplication(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The same organization and application names that main sets before writing the defaults.
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    // The child ends through std::_Exit, not by a window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // A configured account: the start takes the path that binds the address book.
    auto keychain = std::make_shared<InMemoryKeychain>();
    keychain->storePassword(QStringLiteral("secret"),
                            QLatin1String(KeychainAccess::kPasswordAccount),
                            QLatin1String(KeychainAccess::kFaxService));
    KeychainAccess::setStore(keychain);
    // Started at the first paint; the DATA figure is the time in milliseconds since then.
    QElapsedTimer sincePaint;
    // The callback's QWidget argument goes unused. It marks the paint, starts the clock, then
    // waits for the address book before checking the data.
    return applicationMain([&sincePaint](QWidget*) {
        say("PAINTED");
        sincePaint.start();
        // After start-up: what the history list and the recipient field need.
        // The address book is read off the main thread: the data are there once it is loaded.
        const auto check = [&sincePaint] {
            VLManagedObjectContext* context =
                VLCoreDataController::sharedInstance()->managedObjectContext();
            VLFetchRequest request(QStringLiteral("Fax"));
            request.sortDescriptors = {{QStringLiteral("date"), false}};
            // With no context, the result is nullopt, which the check below treats as a failure.
            const auto faxes = context ? context->fetchObjects<Fax>(request) : std::nullopt;
            const qsizetype entries = PhoneBook::sharedInstance()->allEntries().size();
            // Both counts must be exact: 100,000 faxes, and 3 × 10,000 = 30,000 entries, one for
            // each TEL line that makeAddressBook writes. On a mismatch the child exits with 1, and
            // timedStart stops the whole benchmark.
            if (!faxes || faxes->size() != kFaxes || entries != 3 * kPersons) {
                std::fprintf(stderr, "data: %lld faxes, %lld entries\n",
                             faxes ? qlonglong(faxes->size()) : -1LL, qlonglong(entries));
                std::_Exit(1);
            }
            say("DATA", sincePaint.nsecsElapsed() / 1e6);
            // What start-up asks the history for on the main thread about unwritten reports.
            QElapsedTimer pendingCheck;
            pendingCheck.start();
            // Any pending fax fails the run, because the history made here is expected to have
            // none.
            const QList<Fax*> pending = ReportFileWriter::faxesWithReportsPending(context);
            const double pendingMs = pendingCheck.nsecsElapsed() / 1e6;
            if (!pending.isEmpty()) {
                std::fprintf(stderr, "%lld reports pending\n", qlonglong(pending.size()));
                std::_Exit(1);
            }
            say("PENDING", pendingMs);
            std::_Exit(0); // tearing down 100,000 records is not part of the start
        };
        // If the book is already loaded, its loaded signal will not come again, so the check is
        // queued on the event loop. Connecting alone would then never run it.
        ABAddressBook* book = PhoneBook::sharedInstance()->addressBook();
        if (book->isLoaded())
            QTimer::singleShot(0, check);
        else
            QObject::connect(book, &ABAddressBook::loaded, check);
    });
}

// Runs in the parent after main has pointed the XDG variables at the scratch folder. The children
// inherit the same environment. Returns false when there is no context or the save fails.
bool makeHistory()
{
    VLCoreDataController controller;
    VLManagedObjectContext* context = controller.managedObjectContext();
    if (!context)
        return false;
    // Faxes are 300 s apart, starting 400 days back: 100,000 × 300 s ≈ 347 days, so the newest fax
    // is dated about 53 days ago.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
    for (int i = 0; i < kFaxes; ++i) {
        Fax* fax = context->insertNewObject<Fax>();
        fax->setDate(start.addSecs(i * 300));
        // The index is zero-padded to seven digits, e.g. i = 42 gives "+49300000042".
        fax->setNumber(QStringLiteral("+4930%1").arg(i, 7, 10, QLatin1Char('0')));
        fax->setFile(QStringLiteral("2024-01-01_00-00-00-%1.pdf").arg(fax->number()));
        fax->setSubject(QStringLiteral("Invoice %1").arg(i));
        // Page counts cycle from 1 to 9.
        fax->setPages(1 + i % 9);
        // One connection per fax, finishing 90 s after it begins, with the fax's page count.
        Connection* connection = context->insertNewObject<Connection>();
        connection->setBeginDate(fax->date());
        connection->setFinishDate(fax->date().addSecs(90));
        connection->setPages(*fax->pages());
        connection->setReason(QStringLiteral("0"));
        connection->setFax(fax);
    }
    // All 200,000 inserted objects are written in a single save.
    return context->save();
}

// Writes one contacts.vcf holding kPersons vCards. Each card has three TEL lines, which gives the
// 30,000 entries the child checks for.
bool makeAddressBook(const QString& folder)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/contacts.vcf"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < kPersons; ++i) {
        const QByteArray n = QByteArray::number(i);
        // For i = 5: UID person-5, Firstname5, Company 5, and the numbers +49 170 1000005, +49 30
        // 2000005 and 030 3000005. The offsets keep each person's numbers distinct.
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:person-" + n + "\r\nN:Lastname" + n +
                   ";Firstname" + QByteArray::number(i % 997) + ";;;\r\nFN:Firstname" +
                   QByteArray::number(i % 997) + " Lastname" + n + "\r\nORG:Company " +
                   QByteArray::number(i % 313) + "\r\nTEL;TYPE=CELL:+49 170 " +
                   QByteArray::number(1000000 + i) + "\r\nTEL;TYPE=WORK:+49 30 " +
                   QByteArray::number(2000000 + i) + "\r\nTEL;TYPE=WORK,FAX:030 " +
                   QByteArray::number(3000000 + i) + "\r\nEND:VCARD\r\n");
    }
    return true;
}

// Milliseconds. paint is measured by the parent from process start; data and pending are parsed
// from the child's output.
struct Timing
{
    double paint = 0;
    double data = 0;
    double pending = 0;
};

// Starts this executable in the given child mode and reads its stdout as it arrives. The child's
// stderr is forwarded to the parent's. Any failure exits the whole benchmark.
Timing timedStart(const QString& mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {mode});
    Timing timing;
    QByteArray output;
    // Keeps reading while output arrives within 60 s or bytes are still buffered; the loop ends
    // when the child stops writing or exits.
    while (process.waitForReadyRead(60000) || process.bytesAvailable()) {
        output += process.readAll();
        // The paint time includes the pipe's delivery of the line.
        if (timing.paint == 0 && output.contains("PAINTED\n"))
            timing.paint = timer.nsecsElapsed() / 1e6;
        const qsizetype data = output.indexOf("DATA ");
        // The newline check waits for the whole line. E.g. "DATA 123.4\n" gives 123.4.
        if (data >= 0 && output.indexOf('\n', data) > 0)
            timing.data = output.mid(data + 5, output.indexOf('\n', data) - data - 5).toDouble();
        const qsizetype pending = output.indexOf("PENDING ");
        // PENDING is the application child's last marker, so reading stops here.
        if (pending >= 0 && output.indexOf('\n', pending) > 0) {
            timing.pending =
                output.mid(pending + 8, output.indexOf('\n', pending) - pending - 8).toDouble();
            break;
        }
        // The empty window prints only PAINTED, so there is nothing more to wait for.
        if (mode == QLatin1String("--empty") && timing.paint > 0)
            break;
    }
    process.waitForFinished(60000);
    // A run counts as failed with no PAINTED line or a non-zero exit, which includes a failed data
    // or pending check.
    if (timing.paint == 0 || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: no first paint (exit %d)\n", qPrintable(mode),
                     process.exitCode());
        std::exit(1);
    }
    return timing;
}

// Sorts a copy and takes the middle element; for an even count this is the upper of the two middle
// values.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    // Child modes are handled before any application object exists, because each child creates its
    // own QApplication.
    if (argc > 1 && qstrcmp(argv[1], "--empty") == 0)
        return runEmptyWindow(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--app") == 0)
        return runApplication(argc, argv);

    QCoreApplication application(argc, argv);
    // Redirecting these folders keeps the store, settings and contacts inside the scratch folder,
    // for this process and for every child, since QProcess passes on the environment.
    QTemporaryDir scratch;
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("cache"))));
    qputenv("HOME", QFile::encodeName(scratch.filePath(QStringLiteral("home"))));
    // Each start runs on its own: no session bus, so no single-instance hand-over.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Runs without a display unless a platform is already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication::setOrganizationName(QStringLiteral("calnivo"));
    QCoreApplication::setApplicationName(QStringLiteral("Ormelind"));
    const QString contacts = scratch.filePath(QStringLiteral("contacts"));
    if (!makeHistory() || !makeAddressBook(contacts)) {
        std::fprintf(stderr, "could not make the history or the address book\n");
        return 1;
    }
    // Written and synchronized before the first child starts, so each child reads the username,
    // the contacts path and the saving flag.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("demo"), QStringLiteral("username"));
    defaults.setObject(contacts, QStringLiteral("addressBookPath"));
    defaults.setObject(true, QStringLiteral("saveSendDocument"));
    defaults.synchronize();

    std::printf("first paint (ms from process start), %d rounds, platform %s\n", kRounds,
                qgetenv("QT_QPA_PLATFORM").constData());
    QList<double> empty, app, data, pending;
    // Empty and application starts alternate within a round, so changes in machine load fall on
    // both alike.
    for (int round = 0; round < kRounds; ++round) {
        empty << timedStart(QStringLiteral("--empty")).paint;
        const Timing timing = timedStart(QStringLiteral("--app"));
        app << timing.paint;
        data << timing.data;
        pending << timing.pending;
    }
    // The ratio shows how many times the empty window's start-up time the application takes.
    const double e = median(empty), a = median(app);
    std::printf("  empty QMainWindow         median %7.1f ms\n", e);
    std::printf("  Ormelind main window      median %7.1f ms  (%.2f x the empty window)\n", a,
                a / e);
    std::printf("  history (%d faxes, newest first) and address book (%d entries) in memory "
                "%.1f ms after the first paint\n",
                kFaxes, 3 * kPersons, median(data));
    std::printf("  start-up's look for reports left unwritten among %d faxes: median %.2f ms on "
                "the main thread, after the first paint\n",
                kFaxes, median(pending));
    return 0;
}
