#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

// One XML-RPC call in its wire form: the XML declaration without encoding attribute, then
// methodCall / methodName / params, with no white space between elements.
//
// Kinds of parameter values: QString (string); double or float (double); bool (boolean);
// any other number (i4, whatever its size); QDateTime (dateTime.iso8601 in UTC,
// "yyyyMMddTHH:mm:ssZ"); QByteArray (base64); QVariantList or QStringList (array);
// QVariantMap or QVariantHash (struct, members in the map's order). A null or invalid value
// goes as an empty string; any other kind goes as its text form in a string.
class XMLRPCEncoder
{
public:
    XMLRPCEncoder() = default;
    XMLRPCEncoder(const QString& method, const QVariantList& parameters);

    void setMethod(const QString& method, const QVariantList& parameters);
    [[nodiscard]] QString method() const { return m_method; }
    [[nodiscard]] QVariantList parameters() const { return m_parameters; }

    // The whole document as UTF-8 bytes.
    [[nodiscard]] QByteArray encode() const;

    // "&" -> "&#38;", ">" -> "&#62;", "<" -> "&#60;"; nothing else changes.
    [[nodiscard]] static QString escape(const QString& text);

private:
    QString m_method;
    QVariantList m_parameters;
};
