#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Reads the body of an XML-RPC reply (a methodResponse).
//
// The body is parsed as XML; when that fails it is cleaned once (invalid UTF-8 dropped, text
// before the first "<?xml" dropped, characters XML does not allow removed, missing closing
// tags of a cut-off methodResponse appended) and parsed again. Only the first `value` element
// is decoded; a `fault` element before it marks the reply as a fault.
//
// Decoded values: i4/int -> qint64, double -> double, boolean -> bool ("1" is true),
// string or an untyped value -> QString trimmed, dateTime.iso8601 -> QDateTime in UTC
// ("yyyyMMddTHH:mm:ss" or "yyyy-MM-ddTHH:mm:ss", else null), base64 -> QByteArray,
// array -> QVariantList, struct -> QVariantMap (names trimmed, null members left out, a later
// member replaces an earlier one of the same name). Any other type element is null; a null
// inside an array keeps its place. Null is an invalid QVariant.
class XMLRPCDecoder
{
public:
    explicit XMLRPCDecoder(const QByteArray& body);

    [[nodiscard]] bool isFault() const { return m_fault; }
    // The first value of the reply (the first parameter's value, or the fault's value);
    // invalid when the reply holds none or it decoded to null.
    [[nodiscard]] QVariant object() const { return m_object; }
    // The struct member "faultCode" when it is a number, else 0.
    [[nodiscard]] qint64 faultCode() const;
    // The struct member "faultString"; empty when missing.
    [[nodiscard]] QString faultString() const;

    // The cleaning of the second parse, exposed for tests.
    [[nodiscard]] static QString cleanedBody(const QByteArray& body);

    // The printed form of a decoded value, for log lines.
    [[nodiscard]] static QString description(const QVariant& value);

private:
    bool m_fault = false;
    QVariant m_object;
};
