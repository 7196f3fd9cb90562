#include "platform/instance/SingleInstance.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

// Longer than any start-up of the running instance takes, short enough not to leave a
// second start hanging when the running one is stuck.
constexpr int kForwardTimeoutMs = 20000;

class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.calnivo.Ormelind.Application")

public:
    explicit ApplicationAdaptor(SingleInstance* instance)
        : QDBusAbstractAdaptor(instance)
        , m_instance(instance)
    {
    }

public Q_SLOTS:
    void HandleCommandLine(const QStringList& arguments, const QString& workingDirectory)
    {
        // Delivered after this call has been answered, so the caller never waits for what
        // the command line starts (a rendering, a dialog).
        QMetaObject::invokeMethod(
            m_instance,
            [instance = m_instance, arguments, workingDirectory] {
                Q_EMIT instance->commandLineReceived(arguments, workingDirectory);
            },
            Qt::QueuedConnection);
    }

private:
    SingleInstance* m_instance;
};

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QLatin1String(kServiceName));
        bus.unregisterObject(QLatin1String(kObjectPath));
    }
}

SingleInstance::Outcome SingleInstance::start(const QStringList& arguments,
                                              const QString& workingDirectory)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Outcome::NoSessionBus;

    const QString service = QLatin1String(kServiceName);
    const QString path = QLatin1String(kObjectPath);

    // The object first, so that the name never stands for a process that cannot answer yet.
    new ApplicationAdaptor(this);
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

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QLatin1String(kInterface),
                                                       QStringLiteral("HandleCommandLine"));
    call << arguments << workingDirectory;
    const QDBusMessage answer = bus.call(call, QDBus::Block, kForwardTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Outcome::Forwarded;
    m_errorMessage = answer.errorMessage();
    return Outcome::Failed;
}

#include "SingleInstance.moc"
