/*
 * String helpers that walk a QString one unit at a time and build a new result. containsString
 * compares both sides after canonical composition. stringByUnescapingEntities scans for "&name;"
 * and resolves the name against the caller's table first, then the predefined XML entities, then
 * as a numeric reference. stringByReplacingCharactersInSet hands each code point, with surrogate
 * pairs joined, to the caller's set. Output is never scanned again, so a replacement text is not
 * itself unescaped: "&amp;lt;" gives "&lt;".
 */
#include "app/base/SearchingAdditions.h"

#include <QStringView>

namespace SearchingAdditions {

bool containsString(const QString& string, const QString& other, bool ignoringCase)
{
    if (other.isEmpty())
        return false;
    // Putting both sides in NFC lets "e" followed by a combining acute match a precomposed "é".
    const QString composedString = string.normalized(QString::NormalizationForm_C);
    const QString composedOther = other.normalized(QString::NormalizationForm_C);
    return composedString.contains(composedOther,
                                   ignoringCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

namespace {

// Excludes 0, everything above U+10FFFF and the surrogate range, which no single character may
// take.
bool isValidCodePoint(char32_t code)
{
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// The character of a numeric reference's body ("#65", "#x41"), or 0 when it names none.
char32_t numericReference(QStringView body)
{
    // A body of at least two characters starting with "#" leaves digits non-empty for the "x"
    // check.
    if (body.size() < 2 || body.front() != u'#')
        return 0;
    int base = 10;
    QStringView digits = body.sliced(1);
    // Only a lower-case "x" marks hexadecimal; "#X41" fails on the "X" and stays as written.
    if (digits.front() == u'x') {
        base = 16;
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return 0;
    char32_t code = 0;
    for (const QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 0x80      ? c.unicode() - u'0'
                          : base == 16 && c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                          : base == 16 && c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                                 : -1;
        if (digit < 0)
            return 0;
        code = code * base + digit;
        // Checked after every digit, so code never exceeds 0x10FFFF before the next multiplication
        // and cannot wrap however many digits follow; "#x41" gives 65.
        if (code > 0x10FFFF)
            return 0;
    }
    return isValidCodePoint(code) ? code : 0;
}

bool isNameCharacter(QChar c)
{
    return c != u'&' && c != u';' && !c.isSpace();
}

} // namespace

QString stringByUnescapingEntities(const QString& string, const QHash<QString, QString>& entities)
{
    static const QHash<QString, QString> predefined = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
    };

    QString result;
    result.reserve(string.size());
    qsizetype i = 0;
    while (i < string.size()) {
        const QChar c = string.at(i);
        if (c != u'&') {
            result.append(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < string.size() && isNameCharacter(string.at(end)))
            ++end;
        // A bare "&", a name that runs to the end, or a name ended by another "&" or a blank is
        // copied as a single "&", and scanning resumes right after it: "&foo&amp;" gives "&foo&".
        if (end == i + 1 || end >= string.size() || string.at(end) != u';') {
            result.append(c);
            ++i;
            continue;
        }
        const QStringView body = QStringView(string).sliced(i + 1, end - i - 1);
        const QString name = body.toString();
        if (const auto own = entities.constFind(name); own != entities.cend()) {
            result.append(own.value());
        } else if (const auto known = predefined.constFind(name); known != predefined.cend()) {
            result.append(known.value());
        } else if (const char32_t code = numericReference(body); code != 0) {
            result.append(QString::fromUcs4(&code, 1));
        } else {
            // An unknown name keeps its whole reference, from "&" through ";".
            result.append(QStringView(string).sliced(i, end - i + 1));
        }
        i = end + 1;
    }
    return result;
}

QString stringByReplacingCharactersInSet(const QString& string, const CharacterSet& set,
                                         const QString& replacement)
{
    QString result;
    result.reserve(string.size());
    qsizetype i = 0;
    while (i < string.size()) {
        const QChar c = string.at(i);
        qsizetype width = 1;
        char32_t code = c.unicode();
        // A high surrogate followed by a low one is a single code point and is tested and replaced
        // as one; a lone surrogate is tested as its own code unit.
        if (c.isHighSurrogate() && i + 1 < string.size() && string.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, string.at(i + 1));
            width = 2;
        }
        // An empty set function replaces nothing.
        if (set && set(code))
            result.append(replacement);
        else
            result.append(QStringView(string).sliced(i, width));
        i += width;
    }
    return result;
}

} // namespace SearchingAdditions
