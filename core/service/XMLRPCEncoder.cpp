/*
 * Turns a method name and its parameter list into the bytes of an XML-RPC methodCall. encode()
 * writes the fixed envelope and one param per parameter; appendValue, appendTyped and appendMember
 * recurse through lists and maps, and every piece of text passes through escape() and is written
 * as UTF-8. The output has no whitespace between elements.
 */
#include "core/service/XMLRPCEncoder.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantMap>

namespace {

void appendText(QByteArray& out, const QString& text)
{
    out.append(XMLRPCEncoder::escape(text).toUtf8());
}

// Declared ahead because appendMember and appendTyped call it while it calls them.
void appendValue(QByteArray& out, const QVariant& value);

void appendMember(QByteArray& out, const QString& name, const QVariant& value)
{
    out.append("<member><name>");
    appendText(out, name);
    out.append("</name>");
    appendValue(out, value);
    out.append("</member>");
}

void appendTyped(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        out.append("<string>");
        appendText(out, value.toString());
        out.append("</string>");
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append("<double>");
        // Plain decimal digits: XML-RPC has no exponent form.
        out.append(QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest).toUtf8());
        out.append("</double>");
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "<boolean>1</boolean>" : "<boolean>0</boolean>");
        return;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        // Every signed width goes under i4, printed in full even when it exceeds 32 bits.
        out.append("<i4>");
        out.append(QByteArray::number(value.toLongLong()));
        out.append("</i4>");
        return;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
        out.append("<i4>");
        out.append(QByteArray::number(value.toULongLong()));
        out.append("</i4>");
        return;
    case QMetaType::QDateTime:
        out.append("<dateTime.iso8601>");
        // Converted to UTC first, so any zone is written as the same instant with a trailing 'Z'.
        out.append(value.toDateTime()
                       .toTimeZone(QTimeZone::utc())
                       .toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss'Z'"))
                       .toUtf8());
        out.append("</dateTime.iso8601>");
        return;
    case QMetaType::QByteArray:
        out.append("<base64>");
        // Written as one unbroken Base64 run.
        out.append(value.toByteArray().toBase64());
        out.append("</base64>");
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out.append("<array><data>");
        // A QStringList converts to a list of strings here and is written as an array.
        const QVariantList list = value.toList();
        for (const QVariant& item : list)
            appendValue(out, item);
        out.append("</data></array>");
        return;
    }
    case QMetaType::QVariantMap: {
        out.append("<struct>");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendMember(out, it.key(), it.value());
        out.append("</struct>");
        return;
    }
    case QMetaType::QVariantHash: {
        out.append("<struct>");
        const QVariantHash hash = value.toHash();
        // Members come in the hash's own iteration order, unlike the key order used for a
        // QVariantMap.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            appendMember(out, it.key(), it.value());
        out.append("</struct>");
        return;
    }
    default:
        out.append("<string>");
        // Any other type is written as its string conversion; an invalid or null value becomes an
        // empty string element.
        if (value.isValid() && !value.isNull())
            appendText(out, value.toString());
        out.append("</string>");
        return;
    }
}

void appendValue(QByteArray& out, const QVariant& value)
{
    out.append("<value>");
    appendTyped(out, value);
    out.append("</value>");
}

} // namespace

XMLRPCEncoder::XMLRPCEncoder(const QString& method, const QVariantList& parameters)
    : m_method(method), m_parameters(parameters)
{}

// Replaces both the method and the whole parameter list.
void XMLRPCEncoder::setMethod(const QString& method, const QVariantList& parameters)
{
    m_method = method;
    m_parameters = parameters;
}

QByteArray XMLRPCEncoder::encode() const
{
    QByteArray out;
    out.append("<?xml version=\"1.0\"?><methodCall><methodName>");
    appendText(out, m_method);
    out.append("</methodName><params>");
    for (const QVariant& parameter : m_parameters) {
        out.append("<param>");
        appendValue(out, parameter);
        out.append("</param>");
    }
    out.append("</params></methodCall>");
    return out;
}

QString XMLRPCEncoder::escape(const QString& text)
{
    if (!text.contains(QLatin1Char('&')) && !text.contains(QLatin1Char('>')) &&
        !text.contains(QLatin1Char('<')))
        return text;
    QString escaped = text;
    // The ampersand goes first so the entities added by the next two replacements are not escaped
    // again: "a<b&c" becomes "a&#60;b&#38;c".
    escaped.replace(QLatin1Char('&'), QLatin1String("&#38;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&#62;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&#60;"));
    return escaped;
}
