/*
 * Sends desktop notifications to org.freedesktop.Notifications on the session bus and reports
 * clicks on them. deliverNotification checks that a server is running or startable, subscribes on
 * its first use to the server's ActionInvoked and NotificationClosed signals, and sends Notify
 * asynchronously. The id in the reply goes into m_delivered. actionInvoked emits
 * didActivateNotification only for the default action of an id in that set, and notificationClosed
 * removes the id, so the set tracks this center's open notifications.
 */
#include "platform/notifications/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// The names under which the application installs its icon and its desktop entry.
const QString kAppIcon = QStringLiteral("ormelind");
const QString kDesktopEntry = QStringLiteral("ormelind");

} // namespace

// Created on the first call and returned on every later one. It is parented to
// QCoreApplication::instance() as it is at that moment.
UserNotificationCenter* UserNotificationCenter::defaultUserNotificationCenter()
{
    static UserNotificationCenter* center =
        new UserNotificationCenter(QCoreApplication::instance());
    return center;
}

UserNotificationCenter::UserNotificationCenter(QObject* parent) : QObject(parent) {}

UserNotificationCenter::~UserNotificationCenter() = default;

bool UserNotificationCenter::isAvailable() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    // A server that is already running counts, and so does one the bus can start on demand.
    if (daemon->isServiceRegistered(kService).value())
        return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    // A failed reply to the activatable-names query counts as no server.
    return activatable.isValid() && activatable.value().contains(kService);
}

bool UserNotificationCenter::deliverNotification(const QString& title,
                                                 const QString& informativeText)
{
    if (!isAvailable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // m_subscribed makes the two signal subscriptions happen once, on the first delivery, rather
    // than on every call.
    if (!m_subscribed) {
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
        m_subscribed = true;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The action's label is empty: servers that show actions as buttons show none for it.
    // The icon by its theme name and the desktop entry by its base name: servers show the
    // application's icon and group its notifications under its name.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    // Notify takes app_name, replaces_id (0 for a new notification), app_icon, summary, body,
    // actions as key/label pairs, hints and expire_timeout, where -1 lets the server choose the
    // timeout.
    call << QCoreApplication::applicationName() << uint(0) << kAppIcon << title << informativeText
         << QStringList{kDefaultAction, QString()} << hints << int(-1);
    // Nothing waits here: true means only that a server exists, not that it accepted the
    // notification.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                // An error reply adds no id, so activations of that notification are never
                // emitted.
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isValid())
                    m_delivered.insert(reply.value());
                // deleteLater, because the watcher is still emitting finished when this runs.
                call->deleteLater();
            });
    return true;
}

void UserNotificationCenter::actionInvoked(uint notificationID, const QString& actionKey)
{
    // The signal is broadcast for every application's notifications.
    if (actionKey != kDefaultAction || !m_delivered.contains(notificationID))
        return;
    Q_EMIT didActivateNotification(notificationID);
}

void UserNotificationCenter::notificationClosed(uint notificationID, uint reason)
{
    // Every close, whatever its reason, forgets the id.
    Q_UNUSED(reason)
    m_delivered.remove(notificationID);
}
