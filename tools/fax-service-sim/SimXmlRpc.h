#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The stand-in's own XML-RPC reader and writer, kept apart from the client's codec so that a
// fault in one is not mirrored by the other. The reader is strict: anything that is not a
// well-formed methodCall is an error. The writer emits the layout common servers send
// (a line break between structural elements, <int> for integers).
namespace SimXmlRpc {

struct Call
{
    QString methodName;
    QVariantList params;
};

// Standard fault codes for XML-RPC servers.
inline constexpr int kParseError = -32700;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;

// Fills `call` and returns true, or returns false with a reason in `error`.
bool parseCall(const QByteArray& body, Call* call, QString* error);

// The method name of a body, read without validating the rest; empty when there is none.
[[nodiscard]] QString methodNameOf(const QByteArray& body);

// Values: QString -> string, bool -> boolean, integral numbers -> int, double -> double,
// QByteArray -> base64, QDateTime -> dateTime.iso8601, QVariantList -> array,
// QVariantMap -> struct, an invalid QVariant -> nil.
[[nodiscard]] QByteArray writeResponse(const QVariant& value);
[[nodiscard]] QByteArray writeFault(const QVariantMap& faultStruct);
[[nodiscard]] QByteArray writeFault(int faultCode, const QString& faultString);

} // namespace SimXmlRpc
