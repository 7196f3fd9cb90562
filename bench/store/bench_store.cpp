// Opening a store of 100,000 faxes and reading them newest first with their connections,
// against the sqlite3 shell running the same SELECTs; and the time of a save after one change.
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// One connection per fax, so fetchAll expects 100,000 faxes and 100,000 connections.
constexpr int kFaxes = 100000;
// Seven runs per side; the median is the sorted index 3.
constexpr int kRuns = 7;
// Each save follows a change to exactly one record.
constexpr int kSaves = 200;

// Sorts a copy and takes the middle element, the upper middle for an even count.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

// Child mode: open the store under XDG_DATA_HOME and fetch everything, as a fresh process does.
// With "--phases", the time of each step goes to stderr.
int fetchAll(bool phases)
{
    // Each phase prints the time since the previous phase and then restarts the clock, so each
    // line is that step's own duration.
    QElapsedTimer timer;
    timer.start();
    const auto phase = [&](const char* name) {
        if (phases)
            std::fprintf(stderr, "%-8s %7.1f ms\n", name, timer.nsecsElapsed() / 1e6);
        timer.restart();
    };
    VLCoreDataController controller;
    VLManagedObjectContext* context = controller.managedObjectContext();
    if (!context)
        return 1;
    phase("open");
    VLFetchRequest request(QStringLiteral("Fax"));
    request.sortDescriptors = {{QStringLiteral("date"), false}};
    // Connections are prefetched, so the walk below reads relations that are already loaded.
    request.relationshipKeyPathsForPrefetching = {QStringLiteral("connections")};
    const auto faxes = context->fetchObjects<Fax>(request);
    phase("fetch");
    qsizetype connections = 0;
    for (const Fax* fax : *faxes)
        connections += fax->connections().size();
    phase("walk");
    // A wrong count returns 1, which timedRun reports as a failure.
    if (faxes->size() != kFaxes || connections != kFaxes)
        return 1;
    // std::_Exit skips stdio flushing, so stdout is flushed by hand first.
    std::fflush(stdout);
    // The measurement ends here; tearing down 200,000 records is not part of it.
    std::_Exit(0);
}

// Wall time from starting the process to its exit, so process start-up is included. stdout is
// discarded, and a crash or non-zero exit stops the benchmark.
double timedRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return elapsed;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The fetch child returns here, before the resource and store environment is set again; it
    // inherits both from the parent.
    if (app.arguments().contains(QStringLiteral("--fetch-all")))
        return fetchAll(app.arguments().contains(QStringLiteral("--phases")));
    // Defaults to the source tree's resources folder, since ORMELIND_SOURCE_DIR is a string
    // literal joined at compile time.
    if (qEnvironmentVariableIsEmpty("ORMELIND_RESOURCE_DIR"))
        qputenv("ORMELIND_RESOURCE_DIR", ORMELIND_SOURCE_DIR "/resources");
    // "--make-store DIR": only write the store under DIR (as XDG_DATA_HOME), for profiling the
    // fetch with "--fetch-all" under a profiler.
    const qsizetype makeOnly = app.arguments().indexOf(QStringLiteral("--make-store"));
    QTemporaryDir dir;
    // With "--make-store DIR" the store goes to DIR, which outlives this process. Otherwise it
    // goes to the temporary folder, which is removed on exit. Index 0 is the program, hence
    // makeOnly > 0.
    qputenv("XDG_DATA_HOME", QFile::encodeName(makeOnly > 0 && makeOnly + 1 < app.arguments().size()
                                                   ? app.arguments().at(makeOnly + 1)
                                                   : dir.path()));

    // Kept for the sqlite3 shell, which opens the same file.
    QString storePath;
    {
        // The block ends the controller's lifetime before the timed runs open the store.
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        if (!context) {
            std::fprintf(stderr, "no store\n");
            return 1;
        }
        storePath = controller.persistentStoreCoordinator()->storePath();
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        for (int i = 0; i < kFaxes; ++i) {
            Fax* fax = context->insertNewObject<Fax>();
            // Fields vary by index: the algorithm alternates 0 and 1, every third fax has a cover
            // sheet, contacts cycle over 500 values, and every 17th connection (i = 0, 17, 34, …)
            // has reason "486".
            fax->setAlgorithm(i % 2);
            fax->setCoverSheet(i % 3 == 0);
            fax->setDate(start.addSecs(i * 300));
            fax->setNumber(QStringLiteral("+4930%1").arg(i, 7, 10, QLatin1Char('0')));
            fax->setFile(QStringLiteral("2024-01-01_00-00-00-%1.pdf").arg(fax->number()));
            fax->setContact(QString::number(i % 500));
            fax->setLine(QStringLiteral("4930999000"));
            fax->setSubject(QStringLiteral("Invoice %1").arg(i));
            fax->setPages(1 + i % 9);
            Connection* connection = context->insertNewObject<Connection>();
            connection->setBeginDate(fax->date());
            connection->setFinishDate(fax->date().addSecs(90));
            connection->setPages(*fax->pages());
            connection->setReason(i % 17 == 0 ? QStringLiteral("486") : QStringLiteral("0"));
            connection->setPageRange(QStringLiteral("1-%1").arg(*fax->pages()));
            connection->setSessionID(QStringLiteral("session-%1").arg(i));
            connection->setFax(fax);
        }
        if (!context->save()) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
    }
    // Prints the store path for the profiling run and writes nothing else.
    if (makeOnly > 0) {
        std::printf("%s\n", qPrintable(storePath));
        return 0;
    }

    // Both sides run as fresh processes, one after the other, so that load on the machine
    // falls on both alike.
    const QString sql = QStringLiteral(
        "SELECT Z_PK, \"algorithm\", \"coverSheet\", \"date\", \"file\", \"fileURL\", \"number\", "
        "\"contact\", \"line\", \"subject\", \"pages\" FROM \"Fax\" ORDER BY \"date\" DESC, Z_PK;"
        "SELECT Z_PK, \"beginDate\", \"finishDate\", \"pages\", \"reason\", \"size\", "
        "\"pageRange\", \"sessionID\", \"fax\" FROM \"Connection\" WHERE \"fax\" IS NOT NULL;");
    // Our fetch and the shell alternate within each run.
    QList<double> ours;
    QList<double> shell;
    for (int run = 0; run < kRuns; ++run) {
        ours << timedRun(QCoreApplication::applicationFilePath(), {QStringLiteral("--fetch-all")});
        // Both statements go to the shell as one argument; its output is discarded by timedRun.
        shell << timedRun(QStringLiteral("sqlite3"), {storePath, sql});
    }

    // The same open and fetch repeated inside this process, where memory is already mapped.
    QList<double> warm;
    // Each pass builds a new controller, but inside this process, after the earlier passes.
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        VLCoreDataController controller;
        VLFetchRequest request(QStringLiteral("Fax"));
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.relationshipKeyPathsForPrefetching = {QStringLiteral("connections")};
        const auto faxes = controller.managedObjectContext()->fetchObjects<Fax>(request);
        qsizetype connections = 0;
        for (const Fax* fax : *faxes)
            connections += fax->connections().size();
        warm << timer.nsecsElapsed() / 1e6;
        if (connections != kFaxes)
            return 1;
    }

    QList<double> saves;
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        VLFetchRequest request(QStringLiteral("Fax"));
        // Limits the fetch to 200 faxes, so at(i) stays in range for every i below kSaves.
        request.fetchLimit = kSaves;
        const auto faxes = context->fetchObjects<Fax>(request);
        for (int i = 0; i < kSaves; ++i) {
            // Only the save is timed, not the change before it.
            faxes->at(i)->setSubject(QStringLiteral("changed %1").arg(i));
            QElapsedTimer timer;
            timer.start();
            if (!context->save())
                return 1;
            saves << timer.nsecsElapsed() / 1e6;
        }
    }

    std::printf(
        "open + fetch %d faxes newest first with connections, fresh process: median %.1f ms\n",
        kFaxes, median(ours));
    std::printf("sqlite3 shell, same SELECTs on the same file:          median %.1f ms\n",
                median(shell));
    // A value above 1 means our fetch took longer than the shell.
    std::printf("ratio: %.2f x\n", median(ours) / median(shell));
    std::printf("open + fetch repeated within one process: median %.1f ms (%.2f x)\n", median(warm),
                median(warm) / median(shell));
    // Reports the maximum next to the median to show the worst single save.
    std::printf("save after changing one record (%d saves): median %.3f ms, max %.3f ms\n", kSaves,
                median(saves), *std::max_element(saves.cbegin(), saves.cend()));
    return 0;
}
