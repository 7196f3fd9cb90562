/*
 * Reads a session status reply's StatusCode and SessionStatus fields, so the poller and the send
 * job judge replies alike.
 */
#include "core/send/SessionStatusReply.h"

namespace SessionStatusReply {

std::optional<qint64> statusCode(const QVariantMap& status)
{
    bool isNumber = false;
    // A number or numeric string converts; an absent key or text such as "abc" leaves isNumber
    // false.
    const qint64 code = status.value(QStringLiteral("StatusCode")).toLongLong(&isNumber);
    return isNumber ? std::optional<qint64>(code) : std::nullopt;
}

bool wasSent(const QVariantMap& status)
{
    return statusCode(status) == 200 &&
           status.value(QStringLiteral("SessionStatus")).toString() == QLatin1String("sent");
}

bool hasEnded(const QVariantMap& status)
{
    const std::optional<qint64> code = statusCode(status);
    if (!code)
        return false;
    const QString sessionStatus = status.value(QStringLiteral("SessionStatus")).toString();
    // Any code other than 200 ends the session whatever SessionStatus says, such as 503 with
    // "sending"; with 200, only "sent" or "failed" end it.
    return *code != 200 || sessionStatus == QLatin1String("sent") ||
           sessionStatus == QLatin1String("failed");
}

QString closingReason(const QVariantMap& status)
{
    // For example, 200 with "failed" gives "200", and 200 with "sent" gives "0".
    return wasSent(status) ? QStringLiteral("0") : QString::number(statusCode(status).value_or(0));
}

} // namespace SessionStatusReply
