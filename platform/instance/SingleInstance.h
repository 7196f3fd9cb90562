#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

// One running instance per session: the first start owns the D-Bus name "com.calnivo.Ormelind"
// on the session bus with the object "/Ormelind" (interface "com.calnivo.Ormelind.Application",
// method HandleCommandLine(as arguments, s workingDirectory)); a later start hands its command
// line to it instead of starting again. A command line holding bytes that are not UTF-8 (a
// file name, kept as NativeFileName gives it) goes to HandleCommandLineBytes(aay, ay) instead.
class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT
    // The bus sets the context of a call to an adaptor on the adaptor's parent: this object.
    friend class SingleInstanceAdaptor;

public:
    static constexpr const char* kServiceName = "com.calnivo.Ormelind";
    static constexpr const char* kObjectPath = "/Ormelind";
    static constexpr const char* kInterface = "com.calnivo.Ormelind.Application";

    enum class Outcome
    {
        Registered,   // this process is the running instance
        Forwarded,    // another instance runs and has taken the command line
        NoSessionBus, // no session bus: the process runs on its own, nothing is enforced
        Failed,       // another instance owns the name but did not take the command line
        // The name's owner runs as another user (or the bus cannot say whose it is): nothing
        // was handed over, and the process runs on its own.
        OwnedByOtherUser,
    };

    // Works on `bus` under `serviceName` (tests pass connections and names of their own).
    explicit SingleInstance(QObject* parent = nullptr,
                            const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            const QString& serviceName = QLatin1String(kServiceName));
    ~SingleInstance() override;

    // Becomes the running instance, or hands `arguments` (program name first, as
    // QCoreApplication::arguments() gives them) and `workingDirectory` to the one that runs.
    Outcome start(const QStringList& arguments, const QString& workingDirectory);

    // Why start() answered Failed or OwnedByOtherUser, for the user.
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }

Q_SIGNALS:
    // A later start's command line, received while this process is the running instance.
    void commandLineReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_registered = false;
    QString m_errorMessage;
};
