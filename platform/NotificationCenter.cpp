/*
 * Broadcasts named notifications through the posted signal, either at once or on the next turn of
 * the event loop. Queued notifications are deduplicated by name and sender in m_pending until
 * their timer fires.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTimer>

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter* NotificationCenter::defaultCenter()
{
    // Made on the first call with the application object as its parent; every later call returns
    // the same pointer.
    static NotificationCenter* center = new NotificationCenter(QCoreApplication::instance());
    return center;
}

void NotificationCenter::postNotificationName(const QString& name, QObject* object)
{
    Q_EMIT posted(name, object);
}

void NotificationCenter::enqueueNotificationName(const QString& name, QObject* object)
{
    const auto key = qMakePair(name, object);
    if (m_pending.contains(key))
        return;
    m_pending.insert(key);
    // The raw pointer in key only identifies the sender; the QPointer tells whether it still
    // exists when the timer fires.
    QPointer<QObject> guard(object);
    const bool hadObject = object != nullptr;
    QTimer::singleShot(0, this, [this, key, guard, hadObject] {
        m_pending.remove(key);
        if (hadObject && !guard)
            return; // the sender is gone; nobody can be told about it any more
        Q_EMIT posted(key.first, guard.data());
    });
}
