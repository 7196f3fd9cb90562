#pragma once

#include <QtGlobal>

// Every reason code a fax can end with lives here: the service client's failure codes and the
// codes of transmissions the send job closes itself.
//
// Failure codes handed to CVRestConnectionDelegate::didFailWithErrorCode(). Besides these, a
// code is either the HTTP status of a reply other than 200 or the fault code of an XML-RPC
// fault reply.
namespace CVErrorCodes {

// A reply with status 200 whose body holds no readable XML-RPC value (or, for a session
// start, no text "SessionID"; for the other calls, a value that is not a struct).
inline constexpr qint64 kNoReadableValue = -1;
// The request got no usable answer: the connection closed before the answer was complete (a
// status other than 200 cut short included), status 200 with an empty body, or a transport
// failure without a cause of its own below.
inline constexpr qint64 kTransportFailure = -2;
// The transport failures with a cause the user can act on; each is a transport failure too.
inline constexpr qint64 kUntrustedCertificate = -3; // the TLS handshake failed
inline constexpr qint64 kHostNotFound = -4;
inline constexpr qint64 kConnectionRefused = -5;
inline constexpr qint64 kTimedOut = -6; // no progress within the time-out
// The HTTP status the service answers wrong credentials with.
inline constexpr qint64 kWrongCredentials = 401;

// Whether `code` says the request got no usable answer (whatever the cause).
[[nodiscard]] constexpr bool isTransportFailure(qint64 code)
{
    return code <= kTransportFailure && code >= kTimedOut;
}

// The key of the core text that says a transport failure's cause in words; none for other
// codes.
[[nodiscard]] constexpr const char* causeTextKey(qint64 code)
{
    switch (code) {
    case kTransportFailure:
        return "error_connection";
    case kUntrustedCertificate:
        return "error_certificate_untrusted";
    case kHostNotFound:
        return "error_host_not_found";
    case kConnectionRefused:
        return "error_connection_refused";
    case kTimedOut:
        return "error_timed_out";
    default:
        return nullptr;
    }
}

} // namespace CVErrorCodes

// Reason codes of transmissions that the job closes itself, before or instead of asking the
// service. They lie apart from the service's codes (HTTP statuses, fault codes and the codes
// above).
namespace VLFaxConnectionReason {

// The destination could not be read as a phone number; nothing was sent.
inline constexpr qint64 kInvalidDestination = -10;
// The rendering gave no pages, or "_processedFaxFile.pdf" could not be read.
inline constexpr qint64 kRenderingFailed = -11;
// The kept copy of the rendering could not be written or read back.
inline constexpr qint64 kCopyFailed = -12;
// The history store has no context, so nothing could be recorded; the outcome carries no Fax.
inline constexpr qint64 kNoStore = -13;

} // namespace VLFaxConnectionReason
