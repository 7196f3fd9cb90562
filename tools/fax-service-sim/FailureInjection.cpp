/*
 * Turns the JSON body of a failure switch into a FailureInjection, checking every member and
 * refusing unknown ones, and answers the two questions the server asks of a stored switch: does it
 * replace the whole answer, and does it apply to a given request key. fromJson walks the object's
 * members once, fills fields and counts how many members choose a kind. Exactly one kind must be
 * chosen, and a redirect target is accepted only beside a 3xx status. Numbers pass through
 * readInteger so that only exact whole values become integers. Fault members pass through
 * toRpcValue so that nested whole numbers also become integers.
 */
#include "FailureInjection.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// Accepts only JSON numbers with no fractional part and a magnitude of at most 9e15, which stays
// below 2^53, so the double converts to qint64 without loss. For example, 3.0 gives 3, while 3.5,
// 1e16 or a string return false and leave *out untouched.
bool readInteger(const QJsonValue& value, qint64* out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number != std::floor(number) || std::abs(number) > 9.0e15)
        return false;
    *out = static_cast<qint64>(number);
    return true;
}

// JSON numbers that hold whole values become integers, so a fault's "faultCode" goes out as
// an XML-RPC <int>.
QVariant toRpcValue(const QJsonValue& value)
{
    if (value.isDouble()) {
        qint64 integer = 0;
        if (readInteger(value, &integer))
            return integer;
        return value.toDouble();
    }
    // Objects and arrays are converted member by member, so whole numbers at any depth inside a
    // fault also become integers.
    if (value.isObject()) {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), toRpcValue(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(toRpcValue(item));
        return list;
    }
    // Strings, booleans and null fall through to Qt's own conversion unchanged.
    return value.toVariant();
}

} // namespace

std::optional<FailureInjection> FailureInjection::fromJson(const QJsonObject& object,
                                                           QString* error)
{
    FailureInjection injection;
    // kinds counts the members that choose a kind. A later kind member overwrites kind, so only
    // this count can reveal that two kinds were given.
    int kinds = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        qint64 integer = 0;
        if (key == QLatin1String("method")) {
            if (!value.isString() || value.toString().isEmpty()) {
                *error = QStringLiteral("\"method\" must be a non-empty text");
                return std::nullopt;
            }
            injection.method = value.toString();
        } else if (key == QLatin1String("count")) {
            if (!readInteger(value, &integer) || integer < 0 || integer > 1000000) {
                *error = QStringLiteral("\"count\" must be a whole number from 0");
                return std::nullopt;
            }
            // remaining 0 keeps the switch until /control/reset. A higher value is counted down by
            // the server each time the switch is taken.
            injection.remaining = static_cast<int>(integer);
        } else if (key == QLatin1String("httpStatus")) {
            if (!readInteger(value, &integer) || integer < 100 || integer > 599) {
                *error = QStringLiteral("\"httpStatus\" must be a status from 100 to 599");
                return std::nullopt;
            }
            injection.kind = Kind::HttpStatus;
            injection.httpStatus = static_cast<int>(integer);
            ++kinds;
        } else if (key == QLatin1String("location")) {
            if (!value.isString() || value.toString().isEmpty()) {
                *error = QStringLiteral("\"location\" must be a non-empty text");
                return std::nullopt;
            }
            // Kept as UTF-8 bytes because it is sent back as the value of a Location header.
            injection.location = value.toString().toUtf8();
        } else if (key == QLatin1String("fault")) {
            if (!value.isObject()) {
                *error = QStringLiteral("\"fault\" must be an object");
                return std::nullopt;
            }
            injection.kind = Kind::Fault;
            injection.fault = toRpcValue(value).toMap();
            ++kinds;
        } else if (key == QLatin1String("rawBody")) {
            if (!value.isString()) {
                *error = QStringLiteral("\"rawBody\" must be a text");
                return std::nullopt;
            }
            injection.kind = Kind::RawBody;
            injection.rawBody = value.toString().toUtf8();
            ++kinds;
        } else if (key == QLatin1String("rawAnswer")) {
            if (!value.isString()) {
                *error = QStringLiteral("\"rawAnswer\" must be a text");
                return std::nullopt;
            }
            injection.kind = Kind::RawAnswer;
            // Each character stands for one byte, so that any framing can be written.
            injection.rawAnswer = value.toString().toLatin1();
            ++kinds;
        } else if (key == QLatin1String("trickleMs")) {
            if (!readInteger(value, &integer) || integer < 0 || integer > 60000) {
                *error = QStringLiteral("\"trickleMs\" must be a whole number from 0 to 60000");
                return std::nullopt;
            }
            injection.trickleMs = static_cast<int>(integer);
        } else if (key == QLatin1String("end")) {
            // A non-text value converts to an empty string, so it is refused by the check below
            // like any unknown word.
            const QString end = value.toString();
            if (end != QLatin1String("close") && end != QLatin1String("abort") &&
                end != QLatin1String("open")) {
                *error = QStringLiteral("\"end\" must be \"close\", \"abort\" or \"open\"");
                return std::nullopt;
            }
            injection.answerEnd = end;
        } else if (key == QLatin1String("statusCode")) {
            if (!readInteger(value, &integer)) {
                *error = QStringLiteral("\"statusCode\" must be a whole number");
                return std::nullopt;
            }
            injection.kind = Kind::StatusCode;
            injection.statusCode = integer;
            ++kinds;
        } else if (key == QLatin1String("sessionOutcome") || key == QLatin1String("status")) {
            if (!value.isString() || value.toString().isEmpty()) {
                *error = QStringLiteral("\"%1\" must be a non-empty text").arg(key);
                return std::nullopt;
            }
            // Both keys share one validation and one text field. "status" gives StatusText and
            // "sessionOutcome" gives SessionOutcome.
            injection.kind =
                key == QLatin1String("status") ? Kind::StatusText : Kind::SessionOutcome;
            injection.text = value.toString();
            ++kinds;
        } else if (key == QLatin1String("emptyBody") || key == QLatin1String("truncate") ||
                   key == QLatin1String("stall") || key == QLatin1String("drop") ||
                   key == QLatin1String("dropAnswer") || key == QLatin1String("chunked") ||
                   key == QLatin1String("hostileChunks")) {
            // Only the literal true is accepted, so 1, "true" or false are refused even though the
            // key alone already picks the kind.
            if (value != QJsonValue(true)) {
                *error = QStringLiteral("\"%1\" must be true").arg(key);
                return std::nullopt;
            }
            // Maps each flag key to its kind. dropAnswer is the only key left when the chain
            // reaches its last branch.
            injection.kind = key == QLatin1String("emptyBody")       ? Kind::EmptyBody
                             : key == QLatin1String("truncate")      ? Kind::Truncate
                             : key == QLatin1String("stall")         ? Kind::Stall
                             : key == QLatin1String("drop")          ? Kind::Drop
                             : key == QLatin1String("chunked")       ? Kind::Chunked
                             : key == QLatin1String("hostileChunks") ? Kind::HostileChunks
                                                                     : Kind::DropAnswer;
            ++kinds;
        } else {
            *error = QStringLiteral("unknown member \"%1\"").arg(key);
            return std::nullopt;
        }
    }
    // Zero kinds are refused, e.g. {"method":"token","count":2}. Two kinds are refused too, e.g.
    // httpStatus together with fault.
    if (kinds != 1) {
        *error =
            QStringLiteral("give exactly one of httpStatus, fault, rawBody, emptyBody, "
                           "truncate, stall, drop, dropAnswer, chunked, hostileChunks, rawAnswer, "
                           "statusCode, "
                           "sessionOutcome, "
                           "status");
        return std::nullopt;
    }
    // Checked after the loop because location may be read before httpStatus. For example,
    // httpStatus 302 with a location passes, while httpStatus 500 with a location, or a fault with
    // a location, is refused.
    if (!injection.location.isEmpty() &&
        (injection.kind != Kind::HttpStatus || injection.httpStatus < 300 ||
         injection.httpStatus > 399)) {
        *error = QStringLiteral("\"location\" goes only with an \"httpStatus\" from 300 to 399");
        return std::nullopt;
    }
    return injection;
}

// StatusCode, SessionOutcome and StatusText only change status replies and sessions. Every other
// kind takes over the HTTP answer, and this is how the server's takeAnswerInjection tells the two
// groups apart.
bool FailureInjection::replacesAnswer() const
{
    return kind != Kind::StatusCode && kind != Kind::SessionOutcome && kind != Kind::StatusText;
}

// "*" matches every request key. Any other method must equal the key exactly, such as an XML-RPC
// method name or "token".
bool FailureInjection::matches(const QString& requestKey) const
{
    return method == QLatin1String("*") || method == requestKey;
}
