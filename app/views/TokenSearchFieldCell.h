#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// Measures and draws the recipient field's tokens as chips in the field's font and palette.
class TokenSearchFieldCell
{
public:
    TokenSearchFieldCell(const QFont& font, const QPalette& palette);

    [[nodiscard]] int tokenHeight() const;
    // The chip's size for its text; a token with a menu leaves room for its menu arrow.
    [[nodiscard]] QSize sizeForToken(const QString& text, bool hasMenu, int maximumWidth) const;
    // Where the menu arrow of a chip at `tokenRect` lies.
    [[nodiscard]] QRect menuIndicatorRect(const QRect& tokenRect) const;
    void drawToken(QPainter* painter, const QRect& tokenRect, const QString& text, bool selected,
                   bool hasMenu, bool enabled) const;
    // Marks a drawn chip whose recipient cannot be sent to: a red outline and underline,
    // which stay visible whether the chip is selected or not.
    void drawInvalidMark(QPainter* painter, const QRect& tokenRect) const;

private:
    QFont m_font;
    QPalette m_palette;
};
