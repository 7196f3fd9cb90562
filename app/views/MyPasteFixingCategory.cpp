/*
 * Converts pasted clipboard text so a line edit holds it as comma-separated tokens, and puts text
 * on the clipboard.
 */
#include "app/views/MyPasteFixingCategory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

namespace MyPasteFixingCategory {

QString plainTextForField(const QString& text)
{
    QString plain = text;
    // "\r\n" is replaced first so such a line break becomes one comma, not two: "1\r\n2\n3" gives
    // "1,2,3".
    plain.replace(QLatin1String("\r\n"), QLatin1String(","));
    for (QChar& c : plain)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(',');
    return plain;
}

void paste(QLineEdit* editor)
{
    if (!editor || editor->isReadOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    // The editor keeps no more than its maximum length: the rest is not copied around.
    editor->insert(plainTextForField(text.left(editor->maxLength())));
}

void copy(const QString& text)
{
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace MyPasteFixingCategory
