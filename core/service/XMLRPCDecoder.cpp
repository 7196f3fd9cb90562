/*
 * Parses an XML-RPC methodResponse body into a fault flag and one QVariant. The constructor runs a
 * Reader over the raw bytes and, only if that parse is not well-formed, runs a second Reader over
 * cleanedBody() of the same bytes. Reader walks the document with one QXmlStreamReader; readValue,
 * readTyped, readArray and readStruct call one another recursively, each leaving the stream just
 * after the element it was positioned on. faultCode(), faultString() and description() only read
 * the stored result.
 */
#include "core/service/XMLRPCDecoder.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace {

// Deeper nesting than any reply of the service; stops a hostile body from exhausting the stack.
constexpr int kMaximumDepth = 256;

// Holds the parse state of one pass; a Reader is used for a single run() and then only queried.
class Reader
{
public:
    template<typename Input> explicit Reader(const Input& input) : m_xml(input) {}

    // Reads the whole document; false when it is not well-formed.
    bool run()
    {
        // Every token is read even after the value is decoded, so that errors later in the body
        // still make the parse count as not well-formed.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            // Once a value is decoded, later start elements are ignored, so a `fault` appearing
            // after the first `value` does not set the fault flag.
            if (!m_xml.isStartElement() || m_hasValue)
                continue;
            if (m_xml.name() == u"fault") {
                m_fault = true;
            } else if (m_xml.name() == u"value") {
                m_value = readValue(0);
                m_hasValue = true;
            }
        }
        // A depth error raised by readValue also counts here, so a too-deeply nested reply fails
        // both passes and leaves the object invalid.
        return !m_xml.hasError();
    }

    bool fault() const { return m_fault; }
    QVariant value() const { return m_value; }

private:
    // Positioned on the start of a `value`; returns after its end.
    QVariant readValue(int depth)
    {
        // Depths 0 through 256 are accepted; each array or struct level adds one.
        if (depth > kMaximumDepth) {
            m_xml.raiseError(QStringLiteral("nesting too deep"));
            return {};
        }
        QString text;
        QVariant typed;
        bool hasType = false;
        // The first child element decides the type; stray text around it is dropped, and any
        // further child elements are skipped.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (hasType) {
                    m_xml.skipCurrentElement();
                } else {
                    hasType = true;
                    typed = readTyped(depth);
                }
            } else if (token == QXmlStreamReader::Characters) {
                text += m_xml.text();
            } else if (token == QXmlStreamReader::EndElement) {
                // Child elements are consumed whole by readTyped or skipCurrentElement, so the
                // first end element seen here is this value's own.
                break;
            }
        }
        if (hasType)
            return typed;
        // An untyped value is its text, trimmed: "<value> abc </value>" gives "abc".
        return text.trimmed();
    }

    QString elementText() { return m_xml.readElementText(QXmlStreamReader::SkipChildElements); }

    // Positioned on the start of a type element; returns after its end.
    QVariant readTyped(int depth)
    {
        const QString name = m_xml.name().toString();
        if (name == u"i4" || name == u"int")
            return elementText().trimmed().toLongLong();
        if (name == u"double")
            return elementText().trimmed().toDouble();
        // Compared untrimmed, so only the exact text "1" is true; " 1" or "true" is false.
        if (name == u"boolean")
            return elementText() == u"1";
        if (name == u"string")
            return elementText().trimmed();
        if (name == u"dateTime.iso8601")
            return readDate(elementText().trimmed());
        if (name == u"base64") {
            QString text = elementText();
            // Whitespace is removed before decoding because senders may wrap Base64 over several
            // lines.
            text.remove(QLatin1Char(' '))
                .remove(QLatin1Char('\n'))
                .remove(QLatin1Char('\r'))
                .remove(QLatin1Char('\t'));
            return QByteArray::fromBase64(text.toLatin1());
        }
        if (name == u"array")
            return readArray(depth);
        if (name == u"struct")
            return readStruct(depth);
        // An unknown type element is skipped to its end and yields null.
        m_xml.skipCurrentElement();
        return {};
    }

    static QVariant readDate(const QString& text)
    {
        QString datePart;
        QString timePart;
        QString dateFormat;
        // Accepts exactly 8 date digits, 'T' and an 8-character time (17 characters), or the
        // dashed date form (19 characters). Any other length, such as one with a zone suffix,
        // gives null.
        if (text.size() == 17 && text.at(8) == u'T') {
            datePart = text.left(8);
            timePart = text.mid(9);
            dateFormat = QStringLiteral("yyyyMMdd");
        } else if (text.size() == 19 && text.at(10) == u'T') {
            datePart = text.left(10);
            timePart = text.mid(11);
            dateFormat = QStringLiteral("yyyy-MM-dd");
        } else {
            return {};
        }
        const QDate date = QDate::fromString(datePart, dateFormat);
        const QTime time = QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
        if (!date.isValid() || !time.isValid())
            return {};
        // The time is taken as UTC because the text carries no zone.
        return QDateTime(date, time, QTimeZone::utc());
    }

    QVariant readArray(int depth)
    {
        QVariantList list;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                // Only the closing array tag ends the loop; the closing `data` tag passes through.
                if (m_xml.name() == u"array")
                    break;
            } else if (token == QXmlStreamReader::StartElement) {
                if (m_xml.name() == u"data")
                    continue;
                if (m_xml.name() != u"value") {
                    m_xml.skipCurrentElement();
                    continue;
                }
                // A null item is still appended, so positions in the list match positions in the
                // reply.
                list.append(readValue(depth + 1));
            }
        }
        return list;
    }

    QVariant readStruct(int depth)
    {
        QVariantMap map;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            // Members are consumed whole, so the first end element here is the struct's own.
            if (token == QXmlStreamReader::EndElement)
                break; // </struct>
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (m_xml.name() != u"member") {
                m_xml.skipCurrentElement();
                continue;
            }
            QString name;
            QVariant value;
            while (!m_xml.atEnd()) {
                const auto inner = m_xml.readNext();
                if (inner == QXmlStreamReader::EndElement)
                    break; // </member>
                if (inner != QXmlStreamReader::StartElement)
                    continue;
                if (m_xml.name() == u"name")
                    name = elementText().trimmed();
                else if (m_xml.name() == u"value")
                    value = readValue(depth + 1);
                else
                    m_xml.skipCurrentElement();
            }
            // A member without a decodable value is left out; one without a name is stored under
            // the empty key, and a repeated name overwrites the earlier entry.
            if (value.isValid())
                map.insert(name, value);
        }
        return map;
    }

    QXmlStreamReader m_xml;
    bool m_fault = false;
    bool m_hasValue = false;
    QVariant m_value;
};

// The Char production of XML 1.0: tab, line feed, carriage return and the listed code point
// ranges.
bool isAllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

XMLRPCDecoder::XMLRPCDecoder(const QByteArray& body)
{
    Reader first(body);
    if (first.run()) {
        m_fault = first.fault();
        m_object = first.value();
        return;
    }
    // Reached only when the raw body is not well-formed; anything the first pass decoded is
    // discarded. If this pass fails too, the fault flag stays false and the object stays invalid.
    Reader second(cleanedBody(body));
    if (second.run()) {
        m_fault = second.fault();
        m_object = second.value();
    }
}

qint64 XMLRPCDecoder::faultCode() const
{
    const QVariant code = m_object.toMap().value(QStringLiteral("faultCode"));
    // A struct member that is text, or a missing member, gives 0.
    if (code.typeId() == QMetaType::LongLong || code.typeId() == QMetaType::Double)
        return code.toLongLong();
    return 0;
}

QString XMLRPCDecoder::faultString() const
{
    const QVariant text = m_object.toMap().value(QStringLiteral("faultString"));
    if (!text.isValid())
        return {};
    return text.typeId() == QMetaType::QString ? text.toString() : description(text);
}

QString XMLRPCDecoder::cleanedBody(const QByteArray& body)
{
    // Invalid UTF-8 turns into U+0000, which the character filter below then drops.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = utf8(body);

    const qsizetype declaration = text.indexOf(QLatin1String("<?xml"));
    // Strips bytes before the declaration; a declaration at position 0 or no declaration leaves
    // the text as it is.
    if (declaration > 0)
        text.remove(0, declaration);

    QString allowed;
    allowed.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is kept as both halves, while a lone surrogate is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            allowed.append(c);
            allowed.append(text.at(++i));
        } else if (!c.isSurrogate() && isAllowedInXml(c.unicode())) {
            allowed.append(c);
        }
    }

    // Only the outer tags are appended, e.g. a body cut just after a parameter's "</value>" gets
    // "</param></params></methodResponse>".
    if (allowed.contains(QLatin1String("methodResponse")) &&
        !allowed.contains(QLatin1String("</methodResponse>"))) {
        allowed.append(allowed.contains(QLatin1String("<params>"))
                           ? QLatin1String("</param></params></methodResponse>")
                           : QLatin1String("</value></fault></methodResponse>"));
    }
    return allowed;
}

QString XMLRPCDecoder::description(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("(null)");
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::QVariantList: {
        QStringList items;
        const QVariantList list = value.toList();
        for (const QVariant& item : list)
            items.append(description(item));
        return QStringLiteral("(") + items.join(QLatin1String(", ")) + QStringLiteral(")");
    }
    case QMetaType::QVariantMap: {
        QString text = QStringLiteral("{");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text +=
                it.key() + QStringLiteral(" = ") + description(it.value()) + QStringLiteral("; ");
        if (!map.isEmpty())
            text.chop(1);
        return text + QStringLiteral("}");
    }
    default:
        // Numbers and other types use QVariant's own string conversion.
        return value.toString();
    }
}
