#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The desktop's user notifications (org.freedesktop.Notifications on the session bus). Every
// notification is delivered with the "default" action, which the desktop invokes when the user
// clicks it. Without a notification server there are no notifications: nothing is delivered
// and nothing is reported. Main thread only.
class UserNotificationCenter : public QObject
{
    Q_OBJECT

public:
    static UserNotificationCenter* defaultUserNotificationCenter();

    explicit UserNotificationCenter(QObject* parent = nullptr);
    ~UserNotificationCenter() override;

    // Whether the session bus has a notification server, running or startable.
    [[nodiscard]] bool isAvailable() const;

    // Hands the notification to the server without waiting for it. False when there is none.
    bool deliverNotification(const QString& title, const QString& informativeText);

    // The identifiers the server gave to the notifications delivered so far and not closed.
    [[nodiscard]] QSet<uint> deliveredNotifications() const { return m_delivered; }

Q_SIGNALS:
    // The user clicked one of this center's notifications.
    void didActivateNotification(uint notificationID);

private Q_SLOTS:
    void actionInvoked(uint notificationID, const QString& actionKey);
    void notificationClosed(uint notificationID, uint reason);

private:
    QSet<uint> m_delivered;
    bool m_subscribed = false;
};
