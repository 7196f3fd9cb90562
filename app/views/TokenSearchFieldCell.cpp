/*
 * Measures and paints recipient chips with the font and palette given at construction.
 * sizeForToken gives a chip's size from its text, padding and an optional menu arrow. drawToken
 * fills a rounded chip, draws the arrow inside menuIndicatorRect and elides the text into what is
 * left. drawInvalidMark draws a red outline and a wavy underline over a chip that is already
 * drawn.
 */
#include "app/views/TokenSearchFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPadding = 7;
constexpr int kMenuWidth = 12;
} // namespace

TokenSearchFieldCell::TokenSearchFieldCell(const QFont& font, const QPalette& palette)
    : m_font(font), m_palette(palette)
{}

int TokenSearchFieldCell::tokenHeight() const
{
    // One line of text rounded up, plus two pixels; every size from sizeForToken has this height.
    return int(std::ceil(QFontMetricsF(m_font).height())) + 2;
}

QSize TokenSearchFieldCell::sizeForToken(const QString& text, bool hasMenu, int maximumWidth) const
{
    // Rounded up, with a pixel to spare: a text exactly as wide as its room is elided.
    // Only what the room can show is measured: a glyph is at least a pixel wide.
    const QString shown = text.left(std::max(0, maximumWidth));
    // Example: text 40.2 px wide with a menu gives 41 + 1 + 14 + 12 = 68.
    const int width = int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(shown))) + 1 +
                      2 * kPadding + (hasMenu ? kMenuWidth : 0);
    // Never narrower than the two paddings, and never wider than maximumWidth unless maximumWidth
    // itself is below 14.
    return {qBound(2 * kPadding, width, qMax(2 * kPadding, maximumWidth)), tokenHeight()};
}

QRect TokenSearchFieldCell::menuIndicatorRect(const QRect& tokenRect) const
{
    // The arrow's rect reaches into the right padding: for right() = 99 it starts at x 84 and is
    // 15 wide.
    return {tokenRect.right() - kPadding - kMenuWidth + 4, tokenRect.top(), kMenuWidth + 3,
            tokenRect.height()};
}

void TokenSearchFieldCell::drawToken(QPainter* painter, const QRect& tokenRect, const QString& text,
                                     bool selected, bool hasMenu, bool enabled) const
{
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor highlight = m_palette.color(group, QPalette::Highlight);
    QColor fill = highlight;
    if (!selected) {
        // A light tint of the highlight over the field's base, as selected text shows it.
        const QColor base = m_palette.color(group, QPalette::Base);
        // Each channel is 80% base and 20% highlight, fully opaque.
        fill = QColor::fromRgbF(base.redF() * 0.8f + highlight.redF() * 0.2f,
                                base.greenF() * 0.8f + highlight.greenF() * 0.2f,
                                base.blueF() * 0.8f + highlight.blueF() * 0.2f);
    }
    const QColor textColor =
        m_palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px pen on pixel centres; a radius of half the height rounds
    // both ends fully.
    const QRectF chip = QRectF(tokenRect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = chip.height() / 2.0;
    painter->setPen(QPen(highlight, 1.0));
    painter->setBrush(fill);
    painter->drawRoundedRect(chip, radius, radius);

    QRect textRect = tokenRect.adjusted(kPadding, 0, -kPadding, 0);
    if (hasMenu) {
        // The text gives up the arrow's width, so it is elided earlier.
        textRect.setRight(textRect.right() - kMenuWidth);
        const QRectF arrow = menuIndicatorRect(tokenRect);
        const QPointF centre = arrow.center();
        QPainterPath path;
        // A chevron 7 px wide around the arrow rect's centre.
        path.moveTo(centre.x() - 3.5, centre.y() - 1.5);
        path.lineTo(centre.x(), centre.y() + 2.0);
        path.lineTo(centre.x() + 3.5, centre.y() - 1.5);
        painter->setPen(QPen(textColor, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
    painter->setFont(m_font);
    painter->setPen(textColor);
    const QFontMetricsF metrics(m_font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(text, Qt::ElideMiddle, textRect.width() + 1));
    painter->restore();
}

void TokenSearchFieldCell::drawInvalidMark(QPainter* painter, const QRect& tokenRect) const
{
    const QColor mark(0xd0, 0x1a, 0x1a);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(tokenRect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = chip.height() / 2.0;
    painter->setPen(QPen(mark, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(chip, radius, radius);
    // A wavy line under the text, as a misspelt word shows.
    const qreal y = chip.bottom() - 3.0;
    QPainterPath wave;
    wave.moveTo(chip.left() + radius, y);
    qreal up = 1.2;
    // Steps 2 px right, alternating 1.2 px up and down between the rounded ends; a chip no wider
    // than its height gets no wave.
    for (qreal x = chip.left() + radius; x < chip.right() - radius; x += 2.0, up = -up)
        wave.lineTo(x + 2.0, y - up);
    painter->setPen(QPen(mark, 1.0));
    painter->drawPath(wave);
    painter->restore();
}
