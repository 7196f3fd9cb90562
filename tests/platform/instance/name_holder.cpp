// Whoever owns the instance's name, for the tests, as another process (and, where the test
// makes it so, another user): owns the name given on the bus given, says "ready", takes every
// call to the instance's object and writes one line for each, and ends when its standard input
// closes. It checks nothing, as a process that took the name to listen would not.
#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

class Listener : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QStringList parts{message.member()};
        for (const QVariant& argument : message.arguments())
            parts << argument.toStringList().join(QLatin1Char(' ')) << argument.toString();
        std::fprintf(stdout, "received %s\n", qPrintable(parts.join(QLatin1Char(' '))));
        std::fflush(stdout);
        connection.send(message.createReply());
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: name_holder BUS-ADDRESS NAME\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), QStringLiteral("holder"));
    Listener listener;
    if (!bus.registerVirtualObject(QLatin1String(SingleInstance::kObjectPath), &listener) ||
        !bus.registerService(arguments.at(2))) {
        std::fprintf(stdout, "failed: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
