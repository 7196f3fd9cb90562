#include "platform/instance/SingleInstance.h"

#include "platform/DBusPeer.h"
#include "platform/NativeFileName.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>

#include <algorithm>

#include <unistd.h>

namespace {

// Longer than any start-up of the running instance takes, short enough not to leave a
// second start hanging when the running one is stuck.
constexpr int kForwardTimeoutMs = 20000;

} // namespace

class SingleInstanceAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.calnivo.Ormelind.Application")

public:
    explicit SingleInstanceAdaptor(SingleInstance* instance)
        : QDBusAbstractAdaptor(instance), m_instance(instance)
    {}

public Q_SLOTS:
    void HandleCommandLine(const QStringList& arguments, const QString& workingDirectory)
    {
        take(arguments, workingDirectory);
    }

    // The same for a command line that is not all UTF-8 (a file name's bytes), which a D-Bus
    // string cannot hold.
    void HandleCommandLineBytes(const QList<QByteArray>& arguments,
                                const QByteArray& workingDirectory)
    {
        QStringList decoded;
        decoded.reserve(arguments.size());
        for (const QByteArray& argument : arguments)
            decoded.append(NativeFileName::decode(argument));
        take(decoded, NativeFileName::decode(workingDirectory));
    }

private:
    void take(const QStringList& arguments, const QString& workingDirectory)
    {
        // The same checks as the scripting interface: only this user's programs hand over,
        // and every path they name is taken from a folder named outright.
        SingleInstance* call = m_instance;
        if (call->calledFromDBus()) {
            if (!DBusPeer::isSameUser(call->connection(), call->message())) {
                call->sendErrorReply(
                    QDBusError::AccessDenied,
                    QStringLiteral("Command lines are taken only from the same user."));
                return;
            }
            if (!QDir::isAbsolutePath(workingDirectory)) {
                call->sendErrorReply(
                    QDBusError::InvalidArgs,
                    QStringLiteral("The working directory must be an absolute path."));
                return;
            }
        }
        // Delivered after this call has been answered, so the caller never waits for what
        // the command line starts (a rendering, a dialog).
        QMetaObject::invokeMethod(
            m_instance,
            [instance = m_instance, arguments, workingDirectory] {
                Q_EMIT instance->commandLineReceived(arguments, workingDirectory);
            },
            Qt::QueuedConnection);
    }

    SingleInstance* m_instance;
};

SingleInstance::SingleInstance(QObject* parent, const QDBusConnection& bus,
                               const QString& serviceName)
    : QObject(parent), m_bus(bus), m_serviceName(serviceName)
{
    qDBusRegisterMetaType<QList<QByteArray>>();
}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(QLatin1String(kObjectPath));
    }
}

SingleInstance::Outcome SingleInstance::start(const QStringList& arguments,
                                              const QString& workingDirectory)
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected() || !bus.interface())
        return Outcome::NoSessionBus;

    const QString& service = m_serviceName;
    const QString path = QLatin1String(kObjectPath);

    // The object first, so that the name never stands for a process that cannot answer yet.
    new SingleInstanceAdaptor(this);
    if (!bus.registerObject(path, this)) {
        m_errorMessage = bus.lastError().message();
        return Outcome::Failed;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Outcome::Registered;
    }
    bus.unregisterObject(path);

    // The command line names files, numbers and a folder: it goes only to a process of this
    // user. On a bus that admits other users, anyone may have taken the name first. The call
    // goes to the owner's unique name, which no later owner can take over between the check
    // and the call.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(service);
    if (!owner.isValid()) {
        m_errorMessage = owner.error().message();
        return Outcome::Failed;
    }
    const QDBusReply<uint> ownerUid = bus.interface()->serviceUid(owner.value());
    if (!ownerUid.isValid() || ownerUid.value() != uint(::getuid())) {
        m_errorMessage =
            ownerUid.isValid()
                ? QStringLiteral("The name %1 on this bus belongs to another user (uid %2).")
                      .arg(service)
                      .arg(ownerUid.value())
                : QStringLiteral("The bus does not say whose the name %1 is: %2")
                      .arg(service, ownerUid.error().message());
        return Outcome::OwnedByOtherUser;
    }

    // A command line that is all UTF-8 goes as strings, as it always has; one that holds a
    // file name's raw bytes goes as bytes.
    const bool raw = NativeFileName::hasRawBytes(workingDirectory) ||
                     std::any_of(arguments.begin(), arguments.end(),
                                 [](const QString& a) { return NativeFileName::hasRawBytes(a); });
    QDBusMessage call = QDBusMessage::createMethodCall(
        owner.value(), path, QLatin1String(kInterface),
        raw ? QStringLiteral("HandleCommandLineBytes") : QStringLiteral("HandleCommandLine"));
    if (raw) {
        QList<QByteArray> bytes;
        for (const QString& argument : arguments)
            bytes.append(NativeFileName::encode(argument));
        call << QVariant::fromValue(bytes) << NativeFileName::encode(workingDirectory);
    } else {
        call << arguments << workingDirectory;
    }
    // Waits in an event loop of its own: the running instance may live in this very process
    // (tests), where a blocking call could never be answered.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kForwardTimeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!watcher.isError())
        return Outcome::Forwarded;
    m_errorMessage = watcher.error().message();
    return Outcome::Failed;
}

#include "SingleInstance.moc"
