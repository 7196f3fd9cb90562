/*
 * Parses an XML-RPC methodCall body into a method name and a list of QVariant parameters, and
 * writes methodResponse documents that hold either one value or a fault struct. Reader wraps a
 * QXmlStreamReader and walks the body by recursive descent: parseCall steps between child start
 * elements with nextElement, reads each param through readValue, which passes typed content to
 * readTyped and from there to readArray or readStruct. Each helper returns false at the first
 * problem, and fail records only that first reason, so an error deep inside a nested value reaches
 * the caller unchanged. On the writing side, writeValue maps QVariant types to type elements and
 * recurses into lists and maps, and writeDocument wraps the result in params/param or in fault.
 */
#include "SimXmlRpc.h"

#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// The stream position is the only progress marker, so the parse methods must run in document
// order; each helper documents where it leaves the reader, and the next step depends on that.
class Reader
{
public:
    explicit Reader(const QByteArray& body) : m_xml(body) {}

    // Checks in document order: the root must be methodCall, its first child methodName, and then
    // an optional params; a body of just methodCall and methodName yields an empty params list.
    bool parseCall(SimXmlRpc::Call* call)
    {
        // nextElement returns false both at an end element and on error; fail then keeps the
        // stream's own error message if the stream has one.
        if (!nextElement() || m_xml.name() != QLatin1String("methodCall"))
            return fail(QStringLiteral("the document is not a methodCall"));
        if (!nextElement() || m_xml.name() != QLatin1String("methodName"))
            return fail(QStringLiteral("methodCall does not start with methodName"));
        // readElementText leaves the reader at </methodName>, so the following nextElement looks
        // at the next sibling.
        call->methodName = m_xml.readElementText();
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        if (call->methodName.isEmpty())
            return fail(QStringLiteral("empty methodName"));
        // params is optional in XML-RPC, but when present it holds only param elements.
        if (nextElement()) {
            // Any element other than params here is rejected, since methodCall holds only
            // methodName and params.
            if (m_xml.name() != QLatin1String("params"))
                return fail(QStringLiteral("unexpected element %1").arg(m_xml.name()));
            // Each pass reads one param; the loop ends when nextElement reaches </params>, or on
            // an error with m_failed set, which is checked after the loop.
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("param"))
                    return fail(QStringLiteral("params holds %1").arg(m_xml.name()));
                // After readValue the reader stands at </value>, so the next nextElement must hit
                // </param> and return false; true means a second element inside the param.
                if (!nextElement() || m_xml.name() != QLatin1String("value"))
                    return fail(QStringLiteral("param without value"));
                QVariant value;
                if (!readValue(&value))
                    return false;
                call->params.append(value);
                if (nextElement())
                    return fail(QStringLiteral("param holds more than one value"));
                // A false from nextElement can also come from an error such as stray text, and
                // only m_failed tells that apart from a clean </param>.
                if (m_failed)
                    return false;
            }
            if (m_failed)
                return false;
            // After </params> the next token must be </methodCall>, which makes nextElement return
            // false.
            if (nextElement())
                return fail(QStringLiteral("content after params"));
        }
        // Catches the case where the nextElement after methodName returned false because of an
        // error rather than at </methodCall>.
        if (m_failed)
            return false;
        // Past the end of methodCall nothing but the document's end may follow.
        while (!m_xml.atEnd()) {
            // Comments, processing instructions, white space and the end of the document pass; an
            // element, a DTD or non-space text makes the call fail.
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::DTD ||
                (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                return fail(QStringLiteral("content after methodCall"));
        }
        // atEnd also turns true when the stream stops on malformed XML, so an error after the root
        // is only caught here.
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return true;
    }

    // Empty while no parse has failed.
    QString error() const { return m_error; }

private:
    // Only the first reason is kept, so the callers that call fail again while unwinding don't
    // overwrite it; returning false lets callers write return fail(...).
    bool fail(const QString& why)
    {
        if (!m_failed) {
            m_failed = true;
            m_error = m_xml.hasError() ? m_xml.errorString() : why;
        }
        return false;
    }

    // Moves to the next child start element; false at the parent's end element (or on error,
    // with m_failed set). Only white space may stand between elements.
    bool nextElement()
    {
        // The loop only ends through atEnd when the document runs out or the stream hits an error.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            // This is the parent's end element, because every caller consumes the previous child
            // completely before asking for the next.
            case QXmlStreamReader::EndElement:
                return false;
            // White space between elements is allowed, so indented documents parse.
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    fail(QStringLiteral("text between elements"));
                    return false;
                }
                break;
            // DTDs and entity references are refused at every level where the reader looks for
            // elements.
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("DTDs and entity references are not accepted"));
                return false;
            // Comments, processing instructions and the document start are skipped.
            default:
                break;
            }
        }
        // Also reached after a stream error, in which case fail stores the stream's message
        // instead of this one.
        fail(QStringLiteral("unexpected end of document"));
        return false;
    }

    // Reader is at <value>; leaves it at </value>.
    bool readValue(QVariant* out)
    {
        // Text is gathered across tokens, because character data can arrive split, for example
        // around a comment or a CDATA section.
        QString text;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            // Any nested start element goes to the StartElement branch, so this end element is
            // </value> itself.
            case QXmlStreamReader::EndElement:
                // A value without a type element is a string, taken as it stands.
                *out = text;
                return true;
            case QXmlStreamReader::StartElement: {
                // White space around the type element is allowed, as in a value holding a line
                // break, then <int>3</int>, then another line break.
                if (!text.trimmed().isEmpty())
                    return fail(QStringLiteral("text beside a type element"));
                if (!readTyped(out))
                    return false;
                // readTyped leaves the reader at the type element's end, so the next step must
                // reach </value>; if it instead finds an element, the value is rejected, and
                // m_failed shows whether a false came from an error.
                if (nextElement())
                    return fail(QStringLiteral("value holds more than one type element"));
                return !m_failed;
            }
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("DTDs and entity references are not accepted"));
            // Comments and processing instructions inside a value are skipped.
            default:
                break;
            }
        }
        return fail(QStringLiteral("unexpected end of document"));
    }

    // ErrorOnUnexpectedElement turns a child element inside a scalar type into a stream error,
    // which is reported through fail.
    bool readText(QString* text)
    {
        *text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return true;
    }

    // Entered with the reader at the type's start element and dispatched by its name; each branch
    // leaves the reader at that element's end, which readValue relies on.
    bool readTyped(QVariant* out)
    {
        const QString type = m_xml.name().toString();
        QString text;
        if (type == QLatin1String("string")) {
            if (!readText(&text))
                return false;
            *out = text;
        } else if (type == QLatin1String("i4") || type == QLatin1String("int") ||
                   type == QLatin1String("i8")) {
            if (!readText(&text))
                return false;
            bool ok = false;
            // i4, int and i8 are all stored as qint64; text is trimmed first, so " 42 " becomes
            // 42.
            const qint64 number = text.trimmed().toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("%1 is not an integer").arg(text));
            *out = number;
        } else if (type == QLatin1String("double")) {
            if (!readText(&text))
                return false;
            bool ok = false;
            const double number = text.trimmed().toDouble(&ok);
            if (!ok)
                return fail(QStringLiteral("%1 is not a double").arg(text));
            *out = number;
        } else if (type == QLatin1String("boolean")) {
            if (!readText(&text))
                return false;
            // Only "0" and "1" are accepted after trimming, so "true" is an error.
            text = text.trimmed();
            if (text != QLatin1String("0") && text != QLatin1String("1"))
                return fail(QStringLiteral("%1 is not a boolean").arg(text));
            *out = text == QLatin1String("1");
        } else if (type == QLatin1String("dateTime.iso8601")) {
            if (!readText(&text))
                return false;
            text = text.trimmed();
            // The compact XML-RPC form yyyyMMdd'T'HH:mm:ss is tried first, then Qt's ISO form with
            // dashes.
            QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            if (!date.isValid())
                date = QDateTime::fromString(text, Qt::ISODate);
            if (!date.isValid())
                return fail(QStringLiteral("%1 is not a date").arg(text));
            // The parsed date and time are kept and labelled UTC, matching writeValue, which
            // writes UTC times.
            date.setTimeSpec(Qt::UTC);
            *out = date;
        } else if (type == QLatin1String("base64")) {
            if (!readText(&text))
                return false;
            // AbortOnBase64DecodingErrors gives an empty result on any character outside the
            // base64 alphabet, which the check below treats as failure.
            const auto decoded = QByteArray::fromBase64Encoding(
                text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("invalid base64"));
            *out = *decoded;
        } else if (type == QLatin1String("nil")) {
            // nil must be empty: true means a child element, and false can be either </nil> or an
            // error, told apart by m_failed.
            if (nextElement())
                return fail(QStringLiteral("nil holds an element"));
            if (m_failed)
                return false;
            *out = QVariant();
        } else if (type == QLatin1String("array")) {
            return readArray(out);
        } else if (type == QLatin1String("struct")) {
            return readStruct(out);
        } else {
            return fail(QStringLiteral("unknown type element %1").arg(type));
        }
        return true;
    }

    // Entered at <array>; exactly one data element must follow, holding zero or more values, and
    // each readValue leaves the reader at </value> so the loop ends at </data>.
    bool readArray(QVariant* out)
    {
        if (!nextElement() || m_xml.name() != QLatin1String("data"))
            return fail(QStringLiteral("array without data"));
        QVariantList list;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("value"))
                return fail(QStringLiteral("data holds %1").arg(m_xml.name()));
            QVariant value;
            if (!readValue(&value))
                return false;
            list.append(value);
        }
        if (m_failed)
            return false;
        // After </data> the next step must reach </array>.
        if (nextElement())
            return fail(QStringLiteral("array holds more than data"));
        if (m_failed)
            return false;
        *out = list;
        return true;
    }

    // Entered at <struct>; each member must hold name and then value, in that order, and an empty
    // struct yields an empty map.
    bool readStruct(QVariant* out)
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("member"))
                return fail(QStringLiteral("struct holds %1").arg(m_xml.name()));
            if (!nextElement() || m_xml.name() != QLatin1String("name"))
                return fail(QStringLiteral("member without name"));
            QString name;
            if (!readText(&name))
                return false;
            if (!nextElement() || m_xml.name() != QLatin1String("value"))
                return fail(QStringLiteral("member %1 without value").arg(name));
            QVariant value;
            if (!readValue(&value))
                return false;
            if (nextElement())
                return fail(QStringLiteral("member %1 holds more than name and value").arg(name));
            if (m_failed)
                return false;
            // A repeated name replaces the earlier value, and QVariantMap keeps keys sorted, so
            // member order from the document is not kept.
            map.insert(name, value);
        }
        if (m_failed)
            return false;
        *out = map;
        return true;
    }

    QXmlStreamReader m_xml;
    bool m_failed = false;
    QString m_error;
};

// Integer types only; bool is tested separately in writeValue, before this function is called.
bool isIntegral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Branch order matters: the invalid check comes first for nil, and Bool is tested before the
// integer types. Anything unmatched goes out as a string through toString, so QString lands there
// too.
void writeValue(QXmlStreamWriter& xml, const QVariant& value)
{
    xml.writeStartElement(QStringLiteral("value"));
    const int type = value.typeId();
    if (!value.isValid()) {
        xml.writeEmptyElement(QStringLiteral("nil"));
    } else if (type == QMetaType::Bool) {
        xml.writeTextElement(QStringLiteral("boolean"),
                             value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (isIntegral(value)) {
        // Every integer type is written as <int> through toLongLong.
        xml.writeTextElement(QStringLiteral("int"), QString::number(value.toLongLong()));
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        // As common servers write it: shortest form, "1.0" rather than "1".
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        // QString::number gives "1" for 1.0, which becomes "1.0"; "1e+20" already has an exponent
        // and stays as it is, and non-finite values are left unchanged.
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
            std::isfinite(value.toDouble()))
            text += QLatin1String(".0");
        xml.writeTextElement(QStringLiteral("double"), text);
    } else if (type == QMetaType::QByteArray) {
        xml.writeTextElement(QStringLiteral("base64"),
                             QString::fromLatin1(value.toByteArray().toBase64()));
    } else if (type == QMetaType::QDateTime) {
        // Converted to UTC and written without a zone suffix; milliseconds are dropped.
        xml.writeTextElement(
            QStringLiteral("dateTime.iso8601"),
            value.toDateTime().toUTC().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss")));
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        xml.writeStartElement(QStringLiteral("array"));
        xml.writeStartElement(QStringLiteral("data"));
        // Line breaks between structural elements give the layout described in the header.
        xml.writeCharacters(QStringLiteral("\n"));
        for (const QVariant& item : value.toList()) {
            writeValue(xml, item);
            xml.writeCharacters(QStringLiteral("\n"));
        }
        xml.writeEndElement();
        xml.writeEndElement();
    } else if (type == QMetaType::QVariantMap) {
        xml.writeStartElement(QStringLiteral("struct"));
        xml.writeCharacters(QStringLiteral("\n"));
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so members come out sorted by name.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeStartElement(QStringLiteral("member"));
            xml.writeCharacters(QStringLiteral("\n"));
            xml.writeTextElement(QStringLiteral("name"), it.key());
            xml.writeCharacters(QStringLiteral("\n"));
            writeValue(xml, it.value());
            xml.writeCharacters(QStringLiteral("\n"));
            xml.writeEndElement();
            xml.writeCharacters(QStringLiteral("\n"));
        }
        xml.writeEndElement();
    } else {
        xml.writeTextElement(QStringLiteral("string"), value.toString());
    }
    xml.writeEndElement();
}

// The fault flag chooses between a fault element and params/param; either way the document carries
// exactly one value.
QByteArray writeDocument(const QVariant& value, bool fault)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeStartElement(QStringLiteral("methodResponse"));
    xml.writeCharacters(QStringLiteral("\n"));
    if (fault) {
        xml.writeStartElement(QStringLiteral("fault"));
        xml.writeCharacters(QStringLiteral("\n"));
        writeValue(xml, value);
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeEndElement();
    } else {
        xml.writeStartElement(QStringLiteral("params"));
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeStartElement(QStringLiteral("param"));
        xml.writeCharacters(QStringLiteral("\n"));
        writeValue(xml, value);
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeEndElement();
        xml.writeCharacters(QStringLiteral("\n"));
        xml.writeEndElement();
    }
    xml.writeCharacters(QStringLiteral("\n"));
    xml.writeEndElement();
    xml.writeEndDocument();
    // The document ends with a line break after the closing tag.
    out.append('\n');
    return out;
}

} // namespace

namespace SimXmlRpc {

// Parses into a local Call, so *call is only written on success and *error only on failure.
bool parseCall(const QByteArray& body, Call* call, QString* error)
{
    Reader reader(body);
    Call parsed;
    if (!reader.parseCall(&parsed)) {
        *error = reader.error();
        return false;
    }
    *call = parsed;
    return true;
}

// Takes the first methodName element anywhere in the body, trimmed, ignoring the structure around
// it; if the stream stops on malformed XML before one is found, the result is empty.
QString methodNameOf(const QByteArray& body)
{
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("methodName"))
            return xml.readElementText().trimmed();
    }
    return QString();
}

QByteArray writeResponse(const QVariant& value)
{
    return writeDocument(value, false);
}

QByteArray writeFault(const QVariantMap& faultStruct)
{
    return writeDocument(faultStruct, true);
}

// Builds the usual fault struct: faultCode is written as <int> and faultString as <string>, in key
// order, so faultCode comes first.
QByteArray writeFault(int faultCode, const QString& faultString)
{
    return writeFault(QVariantMap{{QStringLiteral("faultCode"), faultCode},
                                  {QStringLiteral("faultString"), faultString}});
}

} // namespace SimXmlRpc
