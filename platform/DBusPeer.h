#pragma once

class QDBusConnection;
class QDBusMessage;

namespace DBusPeer {

// Whether the sender of `message` runs as the same user as this process. The session bus
// admits only its own user, but a bus set up otherwise must not let another user hand us
// files to read or commands to carry out. False when the bus cannot say.
[[nodiscard]] bool isSameUser(const QDBusConnection& connection, const QDBusMessage& message);

} // namespace DBusPeer
