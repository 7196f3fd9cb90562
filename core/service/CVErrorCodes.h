#pragma once

#include <QtGlobal>

// Failure codes handed to CVRestConnectionDelegate::didFailWithErrorCode(). Besides these, a
// code is either the HTTP status of a reply other than 200 or the fault code of an XML-RPC
// fault reply.
namespace CVErrorCodes {

// A reply with status 200 whose body holds no readable XML-RPC value (or, for a session
// start, no text "SessionID"; for the other calls, a value that is not a struct).
inline constexpr qint64 kNoReadableValue = -1;
// The request got no usable answer: no connection, time-out, TLS failure, a connection lost
// before a status other than 200 was complete, or status 200 with an empty body.
inline constexpr qint64 kTransportFailure = -2;
// The HTTP status the service answers wrong credentials with.
inline constexpr qint64 kWrongCredentials = 401;

} // namespace CVErrorCodes
