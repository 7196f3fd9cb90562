/*
 * Brings text into one comparable form. ASCII text is only lower-cased; other text has its
 * combining marks removed after decomposition when diacritics are ignored, and is then
 * case-folded.
 */
#include "platform/StringFolding.h"

namespace {

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isMark(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
           category == QChar::Mark_SpacingCombining;
}

} // namespace

namespace StringFolding {

QString folded(const QString& text, bool caseInsensitive, bool diacriticInsensitive)
{
    if (isAscii(text)) // nothing to decompose, and ASCII case folding is lower case
        return caseInsensitive ? text.toLower() : text;
    QString result = text;
    if (diacriticInsensitive) {
        // Decomposition splits "é" into "e" plus U+0301, a non-spacing mark that removeIf then
        // drops, leaving "e".
        result = result.normalized(QString::NormalizationForm_D);
        result.removeIf(isMark);
    }
    return caseInsensitive ? result.toCaseFolded() : result;
}

} // namespace StringFolding
