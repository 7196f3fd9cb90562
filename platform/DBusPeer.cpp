/*
 * Asks the bus daemon for the user id of the message's sender and compares it with this process's
 * real user id.
 */
#include "platform/DBusPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <unistd.h>

namespace DBusPeer {

bool isSameUser(const QDBusConnection& connection, const QDBusMessage& message)
{
    QDBusConnectionInterface* bus = connection.interface();
    if (!bus)
        return false;
    // A lookup that fails gives an invalid reply, and that counts as another user.
    const QDBusReply<uint> uid = bus->serviceUid(message.service());
    return uid.isValid() && uid.value() == uint(::getuid());
}

} // namespace DBusPeer
