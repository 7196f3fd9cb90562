// A stand-in desktop notification server for real-window tests: it owns
// org.freedesktop.Notifications on the session bus, shows nothing, and writes one JSON line per
// notification to stdout, so a test driving the application from outside can see what the
// user would have been shown. SIGTERM and SIGINT end it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Index 1 is written by the signal handler and index 0 is watched by the QSocketNotifier in main.
int s_signalPipe[2] = {-1, -1};

// Only write() runs inside the handler; the notifier then quits the event loop.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public Q_SLOTS:
    // A nonzero replacesID is returned as given, otherwise the counter goes up first, so new ids
    // start at 1. icon and hints are ignored, and each call writes one compact JSON line, flushed
    // at once so an outside reader sees it without waiting for buffering.
    uint Notify(const QString& appName, uint replacesID, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(icon)
        Q_UNUSED(hints)
        const uint id = replacesID != 0 ? replacesID : ++m_lastID;
        // The actions list becomes a JSON array of strings, as the desktop notification protocol
        // sends them: key and label pairs.
        const QJsonObject line{{QStringLiteral("id"), qint64(id)},
                               {QStringLiteral("app"), appName},
                               {QStringLiteral("summary"), summary},
                               {QStringLiteral("body"), body},
                               {QStringLiteral("actions"), QJsonValue::fromVariant(actions)},
                               {QStringLiteral("timeout"), timeout}};
        const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return id;
    }

    // Reason 3 means closed by a CloseNotification call in the desktop notification protocol; no
    // JSON line is written for closes.
    void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

    // The reference parameters become D-Bus out arguments after the returned name.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("ormelind-tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification-sim");
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    // Counter behind new ids; incremented before use, so 0 is never handed out.
    uint m_lastID = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);

    // The pipe is opened before the handlers are set, so the handler never writes to an unset
    // descriptor.
    if (::pipe(s_signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier notifier(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);

    NotificationServer server;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Slots and signals are exported first, then the well-known name is claimed; registerService
    // fails if another process already owns it.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification-sim: cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    return QCoreApplication::exec();
}

#include "main.moc"
