#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// One scripting command as another program sends it: a four-letter code, the direct
// parameter and named arguments (keys as four-letter codes too, e.g. "numb").
struct ScriptCommand
{
    QString code;
    QString directParameter;
    QVariantMap arguments;
};

// The application's scripting interface on the session bus: the object "/Ormelind/Scripting"
// with the interface "com.calnivo.Ormelind.Scripting" and its one method
//
//     PerformCommand(s code, s directParameter, a{sv} arguments)
//
// Each call is handed, on the thread the service lives in, to the handler. Calls from a peer
// running as another user are refused.
class ScriptingService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.calnivo.Ormelind.Scripting")

public:
    static constexpr const char* kServiceName = "com.calnivo.Ormelind";
    static constexpr const char* kObjectPath = "/Ormelind/Scripting";
    static constexpr const char* kInterfaceName = "com.calnivo.Ormelind.Scripting";

    using Handler = std::function<void(const ScriptCommand&)>;

    explicit ScriptingService(Handler handler, QObject* parent = nullptr);
    ~ScriptingService() override;

    // Exports the object on `connection`; false (logged) when the path is taken or there is
    // no bus. The service name is not requested here.
    bool registerOn(const QDBusConnection& connection);
    [[nodiscard]] bool isRegistered() const { return m_registered; }

public Q_SLOTS:
    Q_SCRIPTABLE void PerformCommand(const QString& code, const QString& directParameter,
                                     const QVariantMap& arguments);

private:
    Handler m_handler;
    QDBusConnection m_connection;
    bool m_registered = false;
};
