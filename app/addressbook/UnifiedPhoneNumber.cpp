/*
 * Builds the normalised number in one pass over the lower-cased text, following the rules in the
 * header.
 */
#include "app/addressbook/UnifiedPhoneNumber.h"

namespace SearchingAdditions {

QString unifiedPhoneNumber(const QString& text)
{
    static constexpr char kKeypad[] = "22233344455566677778889999"; // a..z
    const QString lower = text.toLower();
    QString result;
    result.reserve(lower.size());
    qsizetype start = 0;
    // An "int" prefix is copied and skipped, so its letters never become keypad digits.
    if (lower.startsWith(QLatin1String("int"))) {
        result.append(QLatin1String("int"));
        start = 3;
    }
    bool kept = false;
    for (qsizetype i = start; i < lower.size(); ++i) {
        const char16_t c = lower.at(i).unicode();
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#') {
            result.append(QChar(c));
            kept = true;
        } else if (kept && c >= u'a' && c <= u'z') {
            result.append(QLatin1Char(kKeypad[c - u'a']));
        }
    }
    return result;
}

} // namespace SearchingAdditions
