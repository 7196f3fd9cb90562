/*
 * Implements the thumbnail delegate. Static helpers compute the item's layout (image box and label
 * frame) and how an image is scaled into the box. paint loads each model row into this one
 * delegate object before drawing it: item size, font, image and label, then selection, in that
 * order. The order matters because setSelected places the selection look from the image rectangle
 * as it stands at that moment. draw paints the selection backdrop, then the image or a placeholder
 * with a hairline border, then the label cell.
 */
#include "app/views/TWPDFThumbnailItem.h"

#include "app/models/TWPDFThumbnailModel.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {
// Vertical layout of an item: 14 top, 160 image box, 12 gap, 18 label and 6 bottom, which makes
// the 210 points that sizeHint reports.
constexpr double kTopMargin = 14.0;
constexpr double kSideMargin = 14.0;
// Below the selection look, which reaches 9 points past the image.
constexpr double kLabelGap = 12.0;
constexpr double kLabelHeight = 18.0;
constexpr double kBottomMargin = 6.0;
// A4 in points, for a page whose size is not known.
const QSizeF kDefaultPageSize(595.0, 842.0);
} // namespace

TWPDFThumbnailItem::TWPDFThumbnailItem(QObject* parent) : QStyledItemDelegate(parent)
{
    m_cell.setAlignment(Qt::AlignHCenter);
}

// Returns 1 when the bounds exceed the image in both directions, so a smaller image is never
// enlarged. Otherwise it returns the smaller ratio so both sides fit: 200×300 in 160×160 gives
// min(0.8, 0.533) = 0.533.
float TWPDFThumbnailItem::imageReduction(const QSizeF& imageSize, const QSizeF& boundsSize)
{
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    const double bw = boundsSize.width();
    const double bh = boundsSize.height();
    // An empty or negative image size also gives 1, which keeps the division below from running on
    // zero.
    if ((bw > iw && bh > ih) || iw <= 0.0 || ih <= 0.0)
        return 1.0f;
    return float(std::min(bw / iw, bh / ih));
}

QRectF TWPDFThumbnailItem::imageRectInImageView(const QSizeF& imageSize, const QSizeF& boundsSize)
{
    const double r = double(imageReduction(imageSize, boundsSize));
    // Sizes are rounded half up to whole points: 300 × 0.5333 = 160, and 200 × 0.5333 = 106.67
    // becomes 107.
    const double w = std::floor(std::max(imageSize.width(), 0.0) * r + 0.5);
    const double h = std::floor(std::max(imageSize.height(), 0.0) * r + 0.5);
    // The image is centred in the bounds with the same rounding: (160 - 107) / 2 = 26.5 becomes
    // 27.
    const double x = std::floor((boundsSize.width() - w) * 0.5 + 0.5);
    const double y = std::floor((boundsSize.height() - h) * 0.5 + 0.5);
    return QRectF(x, y, w, h);
}

float TWPDFThumbnailItem::imageReduction() const
{
    return imageReduction(shownImageSize(), m_thumbnailFrame.size());
}

QRectF TWPDFThumbnailItem::imageRectInImageView() const
{
    return imageRectInImageView(shownImageSize(), m_thumbnailFrame.size());
}

QRectF TWPDFThumbnailItem::thumbnailFrame(const QSizeF& itemSize)
{
    // The width is the item's width less 14 on each side, clamped to 1..160, and the box is
    // centred. The height is always 160. An item 300 wide gives width 160 at x = floor(140 / 2) =
    // 70.
    const double width = std::clamp(itemSize.width() - 2 * kSideMargin, 1.0, kImageBox);
    return QRectF(std::floor((itemSize.width() - width) * 0.5), kTopMargin, width, kImageBox);
}

QRectF TWPDFThumbnailItem::labelFrame(const QSizeF& itemSize)
{
    // The label spans the item less 8 points on each side. It sits at y = 14 + 160 + 12 = 186 and
    // is 18 high.
    return QRectF(8.0, kTopMargin + kImageBox + kLabelGap, std::max(itemSize.width() - 16.0, 1.0),
                  kLabelHeight);
}

// All frames derive from the item size alone. setThumbnailFrame can override the image frame until
// the next call here.
void TWPDFThumbnailItem::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    m_thumbnailFrame = thumbnailFrame(size);
    m_labelFrame = labelFrame(size);
}

void TWPDFThumbnailItem::setRepresentedObject(const QImage& image, const QSizeF& pageSize,
                                              const QString& label)
{
    m_image = image;
    // An empty page size, whether none was provided or the provider answered empty, gives the
    // placeholder A4's shape.
    m_placeholderSize = pageSize.isEmpty() ? kDefaultPageSize : pageSize;
    m_cell.setTitle(label);
}

QSizeF TWPDFThumbnailItem::shownImageSize() const
{
    // deviceIndependentSize divides by the image's device pixel ratio, so an image at ratio 2
    // counts at half its pixel size.
    if (!m_image.isNull())
        return m_image.deviceIndependentSize();
    // A placeholder of the page's shape, as big as its thumbnail will be.
    const double longer = std::max(m_placeholderSize.width(), m_placeholderSize.height());
    // The longer side is scaled to the image box: A4's 595×842 at 160/842 gives 113×160.
    const double scale = longer > 0 ? kImageBox / longer : 1.0;
    return QSizeF(std::round(m_placeholderSize.width() * scale),
                  std::round(m_placeholderSize.height() * scale));
}

void TWPDFThumbnailItem::setSelected(bool selected)
{
    // Must follow setItemSize and setRepresentedObject, because the rectangle is computed from the
    // current image and frame. Adding the frame's origin stores the selection look in item
    // coordinates.
    const QRectF r = imageRectInImageView();
    m_view.setSelectionOrigin(QPointF(r.x() + m_thumbnailFrame.x(), r.y() + m_thumbnailFrame.y()));
    m_view.setSelectionSize(r.size());
    m_view.setSelected(selected);
    m_cell.setSelected(selected);
}

void TWPDFThumbnailItem::setPageSizeProvider(std::function<QSizeF(int)> provider)
{
    m_pageSize = std::move(provider);
}

void TWPDFThumbnailItem::draw(QPainter& painter, const QWidget* widget) const
{
    m_view.drawRect(painter);

    // Moves the image rectangle from image-box coordinates into item coordinates.
    const QRectF imageRect = imageRectInImageView().translated(m_thumbnailFrame.topLeft());
    // Without a widget, a default QPalette supplies the Base and Mid colours.
    const QPalette palette = widget ? widget->palette() : QPalette();
    painter.save();
    if (m_image.isNull()) {
        // A null image, one still being made, shows a Base-coloured block in the page's shape.
        painter.fillRect(imageRect, palette.color(QPalette::Base));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(imageRect, m_image);
    }
    // A pen of width 0 is cosmetic, so the outline is one pixel whatever the transform; the
    // half-point outset puts it just outside the image.
    painter.setPen(QPen(palette.color(QPalette::Mid), 0));
    painter.drawRect(imageRect.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.restore();

    m_cell.drawInteriorWithFrame(painter, m_labelFrame, widget);
}

void TWPDFThumbnailItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The delegate is the prototype: it takes on each record in turn to draw it.
    auto* self = const_cast<TWPDFThumbnailItem*>(this);
    // Every per-row field is overwritten here before drawing. setSelected comes last because it
    // reads the image rectangle that the two calls before it determine.
    self->setItemSize(option.rect.size());
    self->m_cell.setFont(option.font);
    // Without a provider the page size is empty, and the placeholder takes A4's shape.
    const QSizeF pageSize = m_pageSize ? m_pageSize(index.row()) : QSizeF();
    self->setRepresentedObject(index.data(Qt::DecorationRole).value<QImage>(), pageSize,
                               index.data(TWPDFThumbnailModel::LabelRole).toString());
    self->setSelected(option.state.testFlag(QStyle::State_Selected));

    painter->save();
    // Translated so that draw can work in item coordinates with the item's top left at the origin.
    painter->translate(option.rect.topLeft());
    draw(*painter, option.widget);
    // The focus outline is drawn only when the item has focus and the view widget itself holds
    // keyboard focus.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.widget &&
        option.widget->hasFocus()) {
        // Keyboard focus: a thin outline around the selection area.
        QPen pen(option.palette.color(QPalette::Highlight), 1.0, Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QRectF around = self->m_view.selectionRect();
        // Inset by half a point so the 1-point dotted line falls just inside the selection
        // rectangle's edge.
        painter->drawRoundedRect(around.adjusted(0.5, 0.5, -0.5, -0.5),
                                 TWPDFSelectionView::kCornerRadius,
                                 TWPDFSelectionView::kCornerRadius);
    }
    painter->restore();
}

QSize TWPDFThumbnailItem::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    Q_UNUSED(index)
    int width = int(kImageBox + 2 * kSideMargin);
    // Inside an item view, each item is as wide as the viewport, one per row. Otherwise the width
    // is the image box plus side margins, 188.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    return QSize(std::max(width, 1),
                 int(kTopMargin + kImageBox + kLabelGap + kLabelHeight + kBottomMargin));
}
