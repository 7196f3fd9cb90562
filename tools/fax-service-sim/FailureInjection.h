#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// One failure switch set through POST /control. A switch either replaces the answer to a
// matching request (an HTTP status, a fault, a raw or empty body, a truncated answer, a stall,
// a dropped connection, a request carried out whose answer is dropped) or changes what status
// replies say (StatusCode, status text, the outcome of sessions).
struct FailureInjection
{
    enum class Kind
    {
        HttpStatus,
        Fault,
        RawBody,
        EmptyBody,
        Truncate,
        Stall,
        Drop,
        DropAnswer,
        Chunked,
        HostileChunks,
        RawAnswer,
        StatusCode,
        SessionOutcome,
        StatusText,
    };

    QString method = QStringLiteral("*"); // an XML-RPC method name, "token" or "*"
    int remaining = 0;                    // matching requests still affected; 0 = until reset
    Kind kind = Kind::HttpStatus;
    int httpStatus = 0;
    QVariantMap fault;
    QByteArray rawBody;
    // RawAnswer: the bytes written (one every `trickleMs` when above 0), then how the
    // connection ends: "close" (TLS close_notify, then TCP), "abort" (TCP alone) or "open".
    QByteArray rawAnswer;
    int trickleMs = 0;
    QString answerEnd = QStringLiteral("close");
    QByteArray location; // a redirect's target, only with a 3xx httpStatus
    qint64 statusCode = 0;
    QString text; // the session outcome or the status text

    // Reads a /control body; std::nullopt with a reason in `error` when it is not valid.
    static std::optional<FailureInjection> fromJson(const QJsonObject& object, QString* error);

    [[nodiscard]] bool replacesAnswer() const;
    [[nodiscard]] bool matches(const QString& requestKey) const;
};
