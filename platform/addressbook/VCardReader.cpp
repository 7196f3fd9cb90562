/*
 * Parses vCard text into ABPerson values and a list of the problems found. read splits the bytes
 * into logical lines with LogicalLines and follows BEGIN and END to find each card. It skips
 * embedded AGENT cards and hands every other content line, parsed into a ContentLine, to a
 * CardBuilder. The builder decodes quoted-printable and charsets and fills names, organization,
 * nickname, groups and photo right away. It holds phones, labels, the UID and the formatted name
 * until finish. Each finished card gets an id that is unique within the text: its UID, or a hash
 * of the source name and card text, passed through a UniqueIdSet.
 */
#include "platform/addressbook/VCardReader.h"

#include "platform/addressbook/UniqueIdSet.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace {

// One content line split into its parts. Only the parameters the builder uses are kept; all others
// are dropped.
struct ContentLine
{
    QByteArray group; // upper case, without the dot
    QByteArray name;  // upper case
    QStringList types;
    QByteArray encoding;  // upper case: "B", "BASE64", "QUOTED-PRINTABLE" or empty
    QByteArray charset;   // upper case
    QByteArray valueType; // upper case
    QByteArray value;     // raw bytes, still escaped
};

// The line is tried as it is first, so the usual upper-case BEGIN and END need no upper-case copy.
bool startsWithNoCase(const QByteArray& line, const char* prefix)
{
    return line.startsWith(prefix) || line.toUpper().startsWith(prefix);
}

// The part of a line before its value: up to the first colon outside double quotes.
qsizetype valueColon(const QByteArray& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        // A colon inside a quoted parameter value, such as TYPE="a:b", does not end the header.
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

bool headerContains(const QByteArray& line, const char* word)
{
    const qsizetype colon = valueColon(line);
    // Only the header is searched, case aside, so a value that happens to contain the word does
    // not count. A line that starts with its colon has no header.
    return colon > 0 && line.left(colon).toUpper().contains(word);
}

// Gives the logical lines of vCard text one after the other: folded lines, quoted-printable
// soft breaks and unindented Base64 continuations (written by some vCard 2.1 programs) are
// joined. Physical lines end at CR LF, LF or CR. A logical line longer than kMaxLineBytes is
// given as overlong and empty: its bytes are never gathered.
class LogicalLines
{
public:
    // Reads the first physical line at once, so next can tell whether there is any text at all.
    explicit LogicalLines(const QByteArray& data) : m_data(data) { readPhysical(); }

    // False at the end of the text.
    bool next(QByteArray* line, bool* overlong)
    {
        if (!m_havePhysical)
            return false;
        line->clear();
        *overlong = false;
        qsizetype length = 0;
        // Every byte is counted even after the limit is passed, but copying stops, so an overlong
        // line costs no memory beyond the limit.
        const auto append = [&](QByteArrayView part) {
            length += part.size();
            if (length > VCardReader::kMaxLineBytes)
                *overlong = true;
            if (!*overlong)
                line->append(part);
        };
        append(m_physical);
        // Decided from the first physical line alone, since the header always comes before any
        // continuation.
        bool base64Value = headerContains(*line, "BASE64") || headerContains(*line, "ENCODING=B");
        for (readPhysical(); m_havePhysical; readPhysical()) {
            const QByteArrayView physical = m_physical;
            // A leading space or tab folds the line: that one whitespace byte is dropped and the
            // rest continues the logical line.
            if (!physical.isEmpty() && (physical.at(0) == ' ' || physical.at(0) == '\t')) {
                append(physical.sliced(1));
                continue;
            }
            // A quoted-printable value ending in '=' is a soft break: the '=' and its count are
            // dropped and the next physical line is joined unindented. This is not tried once the
            // line is overlong, because the gathered text is then incomplete.
            if (!*overlong && line->endsWith('=') && headerContains(*line, "QUOTED-PRINTABLE")) {
                line->chop(1);
                --length;
                append(physical);
                continue;
            }
            // Base64 data without indentation continues the value up to an empty line or a line
            // with a colon, which starts a new property.
            if (base64Value && !physical.isEmpty() && !physical.contains(':')) {
                append(physical);
                continue;
            }
            break;
        }
        // The line is handed back empty, with the flag set, so that the caller skips it whole.
        if (*overlong)
            line->clear();
        return true;
    }

private:
    void readPhysical()
    {
        const qsizetype size = m_data.size();
        if (m_position >= size) {
            m_havePhysical = false;
            return;
        }
        qsizetype end = m_position;
        while (end < size && m_data.at(end) != '\n' && m_data.at(end) != '\r')
            ++end;
        m_physical = QByteArrayView(m_data).sliced(m_position, end - m_position);
        m_havePhysical = true;
        // CR LF counts as one line end, and a lone CR or LF is one end too, so a\r\nb gives a and
        // b with no empty line between them.
        if (end < size && m_data.at(end) == '\r' && end + 1 < size && m_data.at(end + 1) == '\n')
            ++end;
        m_position = end + 1;
    }

    // Held by reference, and m_physical points into it, so the data must outlive the reader; read
    // keeps body alive for that whole time.
    const QByteArray& m_data;
    qsizetype m_position = 0;
    QByteArrayView m_physical;
    bool m_havePhysical = false;
};

QByteArray unquote(QByteArray text)
{
    // Strips one pair of surrounding double quotes; a lone quote character is left as it is.
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// Splits at `separator` outside double quotes.
QList<QByteArray> splitUnquoted(const QByteArray& text, char separator)
{
    // Quotes stay in the parts. A text without separators gives one part, and an empty text gives
    // one empty part.
    QList<QByteArray> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == separator && !quoted) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.mid(start));
    return parts;
}

void addTypes(ContentLine& line, const QByteArray& value)
{
    // A TYPE value may itself be a quoted, comma-separated list, e.g. TYPE="CELL,voice" gives cell
    // and voice, lower-cased. Empty items are left out.
    for (const QByteArray& type : splitUnquoted(unquote(value), ','))
        if (const QByteArray trimmed = unquote(type.trimmed()).toLower(); !trimmed.isEmpty())
            line.types.append(QString::fromLatin1(trimmed));
}

bool parseContentLine(const QByteArray& text, ContentLine* line)
{
    const qsizetype colon = valueColon(text);
    // With no colon, or a colon in first place, there is no name, and the line is unreadable.
    if (colon <= 0)
        return false;
    line->value = text.mid(colon + 1);
    const QList<QByteArray> header = splitUnquoted(text.left(colon), ';');
    QByteArray name = header.first().trimmed().toUpper();
    // A group prefix such as item1.TEL ties the line to other lines of the same group, such as its
    // X-ABLABEL; the text is split at the last dot.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        line->group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (name.isEmpty())
        return false;
    line->name = name;
    for (qsizetype i = 1; i < header.size(); ++i) {
        const QByteArray parameter = header.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0) { // vCard 2.1: a bare type or encoding
            const QByteArray upper = parameter.toUpper();
            // The transfer encodings 8BIT and 7BIT need no decoding and are not types either.
            if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B")
                line->encoding = upper;
            else if (upper != "8BIT" && upper != "7BIT")
                addTypes(*line, parameter);
            continue;
        }
        const QByteArray key = parameter.left(equals).trimmed().toUpper();
        const QByteArray value = parameter.mid(equals + 1).trimmed();
        // Repeated TYPE parameters add to the list, while a later ENCODING, CHARSET or VALUE
        // replaces the earlier one. Any other parameter is ignored.
        if (key == "TYPE")
            addTypes(*line, value);
        else if (key == "ENCODING")
            line->encoding = unquote(value).toUpper();
        else if (key == "CHARSET")
            line->charset = unquote(value).toUpper();
        else if (key == "VALUE")
            line->valueType = unquote(value).toUpper();
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=" and two hex digits give one byte; anything else stays as it is.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Two more bytes must follow the '=', so a '=' at the very end stays as text; for example
        // =C3=A9 gives the two bytes C3 and A9.
        if (c == '=' && i + 2 < text.size()) {
            const int high = hexDigit(text.at(i + 1));
            const int low = hexDigit(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                out.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

void addProblem(QStringList* problems, const QString& problem)
{
    // Each problem text is listed only once however often it occurs, so a file with many bad lines
    // still gives a short list.
    if (!problems->contains(problem))
        problems->append(problem);
}

QString decodeText(const QByteArray& bytes, const QByteArray& charset, QStringList* problems)
{
    // These are read byte for byte as Latin-1, since US-ASCII is a subset of it.
    if (charset == "ISO-8859-1" || charset == "LATIN1" || charset == "US-ASCII")
        return QString::fromLatin1(bytes);
    // Any other named charset is decoded by Qt when Qt knows it. An unknown one is reported, and
    // the text is then treated as unlabelled.
    if (!charset.isEmpty() && charset != "UTF-8" && charset != "UTF8") {
        QStringDecoder named(charset.constData());
        if (named.isValid())
            return named(bytes);
        addProblem(problems, QStringLiteral("unknown charset ") + QString::fromLatin1(charset));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Unlabelled text is tried as UTF-8 first. Any invalid sequence makes the whole value Latin-1
    // instead, so no byte is lost or replaced.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes); // not UTF-8: the common 8-bit case
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the end of the text, or one before any other character, is kept together
        // with what follows it.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            // A backslash before n or N gives a line break; before a backslash, comma, semicolon
            // or colon it gives that character itself.
            if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
                out.append(QLatin1Char('\n'));
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';') ||
                next == QLatin1Char(':')) {
                out.append(next);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Splits escaped text at unescaped `separator`; the parts stay escaped.
QList<QStringView> splitEscaped(QStringView text, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The escaped character is skipped, so an escaped separator such as \; stays inside its
        // part.
        if (c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (c == separator) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.mid(start));
    return parts;
}

// A list value ("a,b\,c"), each element unescaped and trimmed, empty ones left out.
QStringList listValue(QStringView text)
{
    QStringList values;
    for (QStringView part : splitEscaped(text, QLatin1Char(',')))
        if (const QString value = unescape(part).trimmed(); !value.isEmpty())
            values.append(value);
    return values;
}

struct PhotoResult
{
    QByteArray data;
    // Set when the card had photo data that could not be decoded, as opposed to having no photo at
    // all.
    bool undecodable = false;
};

QByteArray withoutWhitespace(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out.append(c);
    return out;
}

PhotoResult decodeBase64(const QByteArray& text)
{
    // Whitespace left over from folding is removed first. Any other invalid byte then fails the
    // whole decoding rather than giving partial data.
    auto decoded = QByteArray::fromBase64Encoding(withoutWhitespace(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Empty decoded data also counts as undecodable, so the photo stays absent and a problem is
    // noted.
    if (!decoded || decoded.decoded.isEmpty())
        return {{}, true};
    return {decoded.decoded, false};
}

PhotoResult photoData(const ContentLine& line)
{
    // An encoding parameter marks inline data; otherwise a data: URI value is looked for.
    if (line.encoding == "B" || line.encoding == "BASE64")
        return decodeBase64(line.value);
    const QByteArray value = line.value.trimmed();
    if (value.size() >= 5 && value.left(5).toLower() == "data:") {
        const qsizetype comma = value.indexOf(',');
        if (comma < 0)
            return {{}, true};
        // A data: URI is base64 when its header, up to the comma, ends in ;base64; otherwise its
        // payload is percent-encoded.
        if (value.left(comma).toLower().endsWith(";base64"))
            return decodeBase64(value.mid(comma + 1));
        const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(comma + 1));
        // An empty percent-encoded payload is reported as undecodable.
        return {bytes, bytes.isEmpty()};
    }
    // A reference to elsewhere (http:, file:, ...) is not followed: the card's photo is absent.
    return {};
}

// Builds a key from digits, dial symbols and lower-cased letters, so that spellings of one number
// match: "+49 (30) 123" and "+4930123" both give +4930123. A value with none of these characters
// keeps its trimmed text as the key.
QString phoneKey(const QString& value)
{
    QString key;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u'+' || u == u'*' || u == u'#')
            key.append(c);
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            key.append(c.toLower());
    }
    return key.isEmpty() ? value.trimmed() : key;
}

struct PendingPhone
{
    // The group is kept so that finish can find the X-ABLABEL of the same group.
    QByteArray group;
    QStringList types;
    QString value;
};

class CardBuilder
{
public:
    // Lines are applied in card order: a later N, ORG, NICKNAME, FN or UID replaces an earlier
    // one, while CATEGORIES and TEL add up.
    void add(const ContentLine& line, QStringList* problems)
    {
        const QByteArray& name = line.name;
        if (name == "PHOTO") {
            // Once a photo is stored, later PHOTO lines are skipped without decoding; after an
            // undecodable one, the next is still tried. Photos never go through text decoding.
            if (!m_person.imageData().isEmpty())
                return;
            const PhotoResult photo = photoData(line);
            if (photo.undecodable)
                addProblem(problems, QStringLiteral("undecodable photo"));
            else
                m_person.setImageData(photo.data);
            return;
        }
        const QString text = textValue(line, problems);
        if (name == "UID") {
            m_uid = unescape(text).trimmed();
        } else if (name == "N") {
            // N is family;given;additional, and each component may be a list joined with spaces.
            // For example, Doe;John;Paul,Peter gives last Doe, first John and middle "Paul Peter";
            // missing components stay absent.
            const QList<QStringView> parts = splitEscaped(text, QLatin1Char(';'));
            const auto component = [&parts](int index) {
                return index < parts.size() ? listValue(parts.at(index)).join(QLatin1Char(' '))
                                            : QString();
            };
            m_person.setLastName(component(0));
            m_person.setFirstName(component(1));
            m_person.setMiddleName(component(2));
        } else if (name == "FN") {
            m_formattedName = unescape(text).trimmed();
        } else if (name == "ORG") {
            // Only the first ORG component is kept; the units after ';' are dropped.
            m_person.setOrganization(
                unescape(splitEscaped(text, QLatin1Char(';')).value(0)).trimmed());
        } else if (name == "NICKNAME") {
            m_person.setNickname(listValue(text).join(QStringLiteral(", ")));
        } else if (name == "CATEGORIES") {
            // Keeps the order in which categories were first seen and drops repeats across all
            // CATEGORIES lines.
            for (const QString& category : listValue(text)) {
                if (!m_groupSet.contains(category)) {
                    m_groupSet.insert(category);
                    m_groups.append(category);
                }
            }
        } else if (name == "KIND" || name == "X-ADDRESSBOOKSERVER-KIND") {
            if (unescape(text).trimmed().compare(QLatin1String("org"), Qt::CaseInsensitive) == 0)
                m_company = true;
        } else if (name == "X-ABSHOWAS") {
            if (unescape(text).trimmed().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) ==
                0)
                m_company = true;
        } else if (name == "X-ABLABEL") {
            // A label without a group cannot be tied to a number and is dropped.
            if (!line.group.isEmpty())
                m_explicitLabels.insert(line.group, unescape(text).trimmed());
        } else if (name == "TEL") {
            QString value = unescape(text).trimmed();
            // A tel: URI keeps only its number, percent-decoded; for example tel:%2B12;ext=3 gives
            // +12.
            if (value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
                // Parameters such as ";ext=" or ";phone-context=" are not part of the number.
                const QString number = value.mid(4).section(QLatin1Char(';'), 0, 0);
                value = QUrl::fromPercentEncoding(number.toUtf8()).trimmed();
            }
            // Empty numbers are left out so that they take no key.
            if (!value.isEmpty())
                m_phones.append({line.group, line.types, value});
        }
    }

    [[nodiscard]] QString uid() const { return m_uid; }

    // Called once, after the card's last line. The id comes from read so that it is unique within
    // the text.
    ABPerson finish(const QString& uniqueId)
    {
        m_person.setUniqueId(uniqueId);
        if (m_company)
            m_person.setFlags(kABShowAsCompany);
        // Checked only after all lines, since N may come after FN.
        const bool hasName = m_person.valueForProperty(kABFirstNameProperty).isValid() ||
                             m_person.valueForProperty(kABMiddleNameProperty).isValid() ||
                             m_person.valueForProperty(kABLastNameProperty).isValid();
        // A card with a formatted name alone (allowed since 4.0) still shows that name.
        if (!hasName && !m_formattedName.isEmpty()) {
            const QString organization =
                m_person.valueForProperty(kABOrganizationProperty).toString();
            // A company card without ORG takes FN as its organization. Otherwise FN becomes the
            // first name, unless it only repeats the organization, so that the same name is not
            // shown twice.
            if (organization.isEmpty() && m_company)
                m_person.setOrganization(m_formattedName);
            else if (m_formattedName != organization)
                m_person.setFirstName(m_formattedName);
        }
        m_person.setGroupNames(m_groups);
        // Numbers with equal keys get #2, #3 and so on in card order, e.g. two numbers with key 12
        // give 12 and 12#2, so identifiers stay distinct within the person.
        QHash<QString, int> keyCounts;
        for (const PendingPhone& phone : std::as_const(m_phones)) {
            QString key = phoneKey(phone.value);
            const int seen = keyCounts[key]++;
            if (seen > 0)
                key += QLatin1Char('#') + QString::number(seen + 1);
            // The X-ABLABEL of the phone's group wins over its types; a phone without a group uses
            // its types alone.
            const QString label = VCardReader::labelForTypes(
                phone.types,
                phone.group.isEmpty() ? QString() : m_explicitLabels.value(phone.group));
            m_person.appendPhone(key, label, phone.value);
        }
        return m_person;
    }

private:
    static QString textValue(const ContentLine& line, QStringList* problems)
    {
        if (line.encoding == "QUOTED-PRINTABLE")
            return decodeText(decodeQuotedPrintable(line.value), line.charset, problems);
        return decodeText(line.value, line.charset, problems);
    }

    ABPerson m_person;
    QString m_uid;
    QString m_formattedName;
    QStringList m_groups;
    QSet<QString> m_groupSet; // m_groups, for looking up
    QList<PendingPhone> m_phones;
    QHash<QByteArray, QString> m_explicitLabels;
    bool m_company = false;
};

// A card without UID gets an id from a SHA-1 of the source name and its text. The same card in the
// same file gets the same id on every read, while equal cards in different files get different
// ids.
QString madeUpId(const QString& sourceName, const QByteArray& cardText)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(sourceName.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(cardText);
    return QStringLiteral("vcf-") + QString::fromLatin1(hash.result().toHex());
}

} // namespace

namespace VCardReader {

QString labelForTypes(const QStringList& types, const QString& explicitLabel)
{
    if (!explicitLabel.isEmpty()) {
        // "_$!<Mobile>!$_" names one of the standard labels.
        if (explicitLabel.startsWith(QLatin1String("_$!<")) &&
            explicitLabel.endsWith(QLatin1String(">!$_")))
            return labelForTypes({explicitLabel.mid(4, explicitLabel.size() - 8).toLower()});
        return explicitLabel;
    }
    const auto has = [&types](const char* type) {
        return types.contains(QLatin1String(type), Qt::CaseInsensitive);
    };
    // Fax wins over every other type, and it is home fax only when home is also a type, so
    // TYPE=fax,work and TYPE=fax alone both give work fax.
    if (has("fax") || has("workfax") || has("homefax")) {
        if (has("home") || has("homefax"))
            return kABPhoneHomeFAXLabel;
        return kABPhoneWorkFAXLabel;
    }
    // Names with a space come from the label markers above, e.g. _$!<Home FAX>!$_.
    if (has("home fax"))
        return kABPhoneHomeFAXLabel;
    if (has("work fax"))
        return kABPhoneWorkFAXLabel;
    if (has("pager"))
        return kABPhonePagerLabel;
    // The order of these checks sets precedence: cell,work gives mobile, main,work gives main and
    // work,home gives work.
    if (has("cell") || has("mobile") || has("iphone"))
        return kABPhoneMobileLabel;
    if (has("main"))
        return kABPhoneMainLabel;
    if (has("work"))
        return kABPhoneWorkLabel;
    if (has("home"))
        return kABPhoneHomeLabel;
    // Any other types, or no types at all, give other.
    return kABOtherLabel;
}

Result read(const QByteArray& data, const QString& sourceName)
{
    Result result;
    // Empty between cards; otherwise it holds the builder of the card being read.
    std::optional<CardBuilder> card;
    // The logical lines of the open card, which are the input of its made-up id.
    QByteArray cardText;
    int nestedDepth = 0;
    bool agentValueFollows = false; // the last line was "AGENT:" with its card still to come
    bool sawCard = false;
    // Counts cards per made-up id, so identical cards without UID in one file get -2, -3 and so on
    // after the hash.
    QHash<QString, int> madeUpIdCounts;
    // Holds every id handed out in this text; a repeated UID gets its #n suffix from it.
    UniqueIdSet uids;

    // Closes the open card: picks its id, reports a UID that was already handed out, and leaves no
    // card open.
    const auto finishCard = [&] {
        QString uniqueId = card->uid();
        if (uniqueId.isEmpty()) {
            uniqueId = madeUpId(sourceName, cardText);
            const int seen = madeUpIdCounts.value(uniqueId);
            madeUpIdCounts[uniqueId] = seen + 1;
            if (seen > 0)
                uniqueId += QLatin1Char('-') + QString::number(seen + 1);
        }
        // Checked before claim, because claim takes the id either way.
        if (uids.contains(uniqueId))
            addProblem(&result.problems, QStringLiteral("repeated UID"));
        result.persons.append(card->finish(uids.claim(uniqueId)));
        card.reset();
        cardText.clear();
    };

    // Windows programs start a UTF-8 file with a byte-order mark.
    const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    LogicalLines lines(body);
    QByteArray text;
    bool overlong = false;
    while (lines.next(&text, &overlong)) {
        // An overlong line is skipped on its own and the card around it goes on, even when that
        // line was a BEGIN or an END.
        if (overlong) {
            addProblem(&result.problems,
                       QStringLiteral("line longer than %1 bytes").arg(kMaxLineBytes));
            continue;
        }
        // Leading whitespace and case are ignored, so begin:vcard counts; whatever follows the
        // prefix is not checked.
        const bool begin = startsWithNoCase(text.trimmed(), "BEGIN:VCARD");
        const bool end = startsWithNoCase(text.trimmed(), "END:VCARD");
        // Outside a card only BEGIN matters. Other lines, such as text between cards, are dropped
        // without a problem.
        if (!card) {
            // The limit is checked only when a further card would start, so a text with exactly
            // kMaxCards cards gives no problem.
            if (begin && result.persons.size() >= kMaxCards) {
                addProblem(&result.problems,
                           QStringLiteral("more than %1 cards, the rest left out").arg(kMaxCards));
                return result;
            }
            if (begin) {
                card.emplace();
                sawCard = true;
            } else if (end) {
                addProblem(&result.problems, QStringLiteral("END without BEGIN"));
            }
            continue;
        }
        // Inside a card, a BEGIN right after an empty AGENT line, or inside an embedded card,
        // opens a nested card whose lines are skipped up to its END.
        if (begin && (nestedDepth > 0 || agentValueFollows)) {
            // An embedded card (vCard 2.1 AGENT) is not a person of the book.
            ++nestedDepth;
            agentValueFollows = false;
            continue;
        }
        if (begin) { // the open card lacks its END: it ends here, and the new one is read
            addProblem(&result.problems, QStringLiteral("card without END"));
            finishCard();
            // Same limit as above, since the card just finished may have been the last one
            // allowed.
            if (result.persons.size() >= kMaxCards) {
                addProblem(&result.problems,
                           QStringLiteral("more than %1 cards, the rest left out").arg(kMaxCards));
                return result;
            }
            card.emplace();
            continue;
        }
        if (end) {
            // An END inside an embedded card closes only that card.
            if (nestedDepth > 0) {
                --nestedDepth;
                continue;
            }
            finishCard();
            continue;
        }
        if (nestedDepth > 0)
            continue;
        // Blank lines still go into the card's text, so they change a made-up id.
        cardText.append(text);
        cardText.append('\n');
        ContentLine line;
        if (text.trimmed().isEmpty())
            continue;
        // Any non-blank line clears a pending AGENT, so the agent's card must follow at once.
        agentValueFollows = false;
        if (!parseContentLine(text, &line)) {
            addProblem(&result.problems, QStringLiteral("unreadable line"));
            continue;
        }
        // An AGENT line with a value opens nothing and is passed on like any other line; an empty
        // one expects BEGIN on the next line.
        agentValueFollows = line.name == "AGENT" && line.value.trimmed().isEmpty();
        card->add(line, &result.problems);
    }
    // A card still open at the end of the text is kept.
    if (card) {
        addProblem(&result.problems, QStringLiteral("card without END"));
        finishCard();
    }
    // Only a text without any BEGIN is reported, unless it is blank, so an empty file gives an
    // empty book without a problem.
    if (!sawCard && !data.trimmed().isEmpty())
        addProblem(&result.problems, QStringLiteral("no vCard found"));
    return result;
}

} // namespace VCardReader
