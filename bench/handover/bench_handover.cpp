// Sends a burst of scripting commands over a private session bus, as a misbehaving program or a
// print queue with many jobs would, and measures how the window fares:
//
//   bench_handover [--calls N] [--code faxd|fado|dial] [--pages P]
//
// Run it inside a session bus of its own (dbus-run-session) and offscreen
// (QT_QPA_PLATFORM=offscreen). Reports the time until every call was answered and the last
// hand-over carried out, the longest stall of the event loop meanwhile (the largest lateness of
// a 2 ms timer), how many hand-overs were carried out, and the resident memory before, at the
// peak and after the burst has settled.
#include "app/delegate/AppDelegate.h"
#include "platform/InstallationSettings.h"
#include "platform/UserDefaults.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "platform/keychain/KeychainAccess.h"
#include "platform/scripting/ScriptingService.h"
#include "support/TestDocuments.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Resident set size in KiB, from /proc.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setQuitOnLastWindowClosed(false);
    QStandardPaths::setTestModeEnabled(true);

    int calls = 1000;
    int pages = 3;
    QString code = QStringLiteral("faxd");
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--calls"))
            calls = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--pages"))
            pages = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--code"))
            code = arguments.at(i + 1);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr,
                     "bench_handover: needs a session bus (run it under dbus-run-session)\n");
        return 2;
    }
    // An account, and a service that refuses at once: the balance never leaves the machine.
    auto keychain = std::make_shared<InMemoryKeychain>();
    KeychainAccess::setStore(keychain);
    keychain->storePassword(QStringLiteral("pw"), QLatin1String(KeychainAccess::kPasswordAccount),
                            QLatin1String(KeychainAccess::kFaxService));
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("bench"), QStringLiteral("username"));
    defaults.setObject(QStringLiteral("127.0.0.1:9"),
                       QLatin1String(InstallationSettings::kXmlRpcHostKey));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("burst.pdf"));
    QFile file(path);
    const QByteArray document = TestDocuments::makePdf(QList<QSizeF>(pages, QSizeF(595, 842)));
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return 2;
    file.close();

    AppDelegate delegate;
    delegate.window->show();
    delegate.applicationDidFinishLaunching();
    bus.registerService(QLatin1String(ScriptingService::kServiceName));
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("burst"));

    // Settle start-up's own work first.
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const long before = residentKiB();

    long peak = before;
    qint64 longestStall = 0;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tick.restart() - 2);
        peak = std::max(peak, residentKiB());
    });

    int answered = 0;
    QElapsedTimer clock;
    clock.start();
    tick.start();
    ticker.start();
    for (int i = 0; i < calls; ++i) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(ScriptingService::kServiceName),
            QLatin1String(ScriptingService::kObjectPath),
            QLatin1String(ScriptingService::kInterfaceName), QStringLiteral("PerformCommand"));
        const QString number = QStringLiteral("030 %1").arg(1000000 + i);
        QVariantMap named;
        if (code == QLatin1String("faxd"))
            named.insert(QStringLiteral("numb"), number);
        message << code << (code == QLatin1String("dial") ? number : path) << named;
        auto* watcher = new QDBusPendingCallWatcher(client.asyncCall(message, 600000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [&answered, watcher] {
                             ++answered;
                             watcher->deleteLater();
                         });
    }
    const QString lastNumber = QStringLiteral("030 %1").arg(1000000 + calls - 1);
    QEventLoop done;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered == calls && delegate.pendingHandOverCount() == 0 &&
            delegate.destinationNumber == lastNumber && !delegate.isRenderingPreview())
            done.quit();
    });
    poll.start(5);
    done.exec();
    const qint64 elapsed = clock.elapsed();
    ticker.stop();

    QEventLoop after;
    QTimer::singleShot(1000, &after, &QEventLoop::quit);
    after.exec();
    std::printf("calls %d ('%s'), all answered and carried out after %lld ms\n", calls,
                qPrintable(code), static_cast<long long>(elapsed));
    std::printf("longest event-loop stall %lld ms\n", static_cast<long long>(longestStall));
    std::printf("resident memory: before %ld KiB, peak %ld KiB, settled %ld KiB\n", before, peak,
                residentKiB());
    return 0;
}
