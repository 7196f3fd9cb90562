#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

// The process-wide centre for named notifications ("ACTIVATESETTINGS",
// "PhoneBookDidChangeNotification"). Lives on the main thread; post from there.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter* defaultCenter();

    // Delivers the notification at once to every connected receiver.
    void postNotificationName(const QString& name, QObject* object = nullptr);

    // Queues the notification for the next turn of the event loop. Further posts of the same
    // name and sender before it is delivered are coalesced into that one delivery.
    void enqueueNotificationName(const QString& name, QObject* object = nullptr);

Q_SIGNALS:
    void posted(const QString& name, QObject* object);

private:
    explicit NotificationCenter(QObject* parent = nullptr);
    QSet<QPair<QString, QObject*>> m_pending;
};
