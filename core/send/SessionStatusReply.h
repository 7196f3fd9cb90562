#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// How a reply to a session status request (a struct with "SessionStatus" and "StatusCode")
// ends a transmission. The send job and the session poller both read replies through these,
// so one reply gives one history entry whichever of them receives it.
namespace SessionStatusReply {

// The reply's "StatusCode" as a whole number; none when it is absent or not a number, and
// then the reply cannot tell a failure from a success and is not acted upon.
[[nodiscard]] std::optional<qint64> statusCode(const QVariantMap& status);

// Whether the session was sent: "SessionStatus" "sent" with "StatusCode" 200.
[[nodiscard]] bool wasSent(const QVariantMap& status);

// Whether the session has ended: sent, "failed", or any "StatusCode" other than 200.
[[nodiscard]] bool hasEnded(const QVariantMap& status);

// The reason recorded for an ended session: "0" when it was sent, else the decimal
// "StatusCode".
[[nodiscard]] QString closingReason(const QVariantMap& status);

} // namespace SessionStatusReply
