/*
 * Exports PerformCommand on a D-Bus connection and hands each accepted call to the handler given
 * at construction, with its argument values unwrapped. registerOn must succeed before calls can
 * arrive. The destructor unregisters the path only when that registration succeeded.
 */
#include "platform/scripting/ScriptingService.h"

#include "platform/DBusPeer.h"
#include "platform/SystemLog.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace {

// Values inside a{sv} may arrive wrapped once more; only texts are meaningful here.
QVariantMap plainArguments(const QVariantMap& arguments)
{
    QVariantMap plain;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        QVariant value = it.value();
        // Only values whose stored type is QDBusVariant are unwrapped, and only one level deep.
        // All other values pass through unchanged.
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        plain.insert(it.key(), value);
    }
    return plain;
}

} // namespace

ScriptingService::ScriptingService(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_connection(QString())
{}

ScriptingService::~ScriptingService()
{
    if (m_registered)
        m_connection.unregisterObject(QLatin1String(kObjectPath));
}

bool ScriptingService::registerOn(const QDBusConnection& connection)
{
    // A second call returns true without touching the bus, even when given another connection.
    if (m_registered)
        return true;
    if (!connection.isConnected()) {
        systemLog(QStringLiteral("Scripting interface not available: no session bus"));
        return false;
    }
    m_connection = connection;
    // ExportScriptableSlots exports only slots marked Q_SCRIPTABLE.
    m_registered = m_connection.registerObject(QLatin1String(kObjectPath), this,
                                               QDBusConnection::ExportScriptableSlots);
    if (!m_registered)
        systemLog(QStringLiteral("Scripting interface not available: %1 is taken")
                      .arg(QLatin1String(kObjectPath)));
    return m_registered;
}

void ScriptingService::PerformCommand(const QString& code, const QString& directParameter,
                                      const QVariantMap& arguments)
{
    // Calls made directly from C++ skip the user check. A refused bus call gets the error reply
    // and the handler never runs.
    if (calledFromDBus() && !DBusPeer::isSameUser(connection(), message())) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Commands are taken only from the same user."));
        return;
    }
    // Without a handler, the call is accepted and dropped.
    if (m_handler)
        m_handler(ScriptCommand{code, directParameter, plainArguments(arguments)});
}
