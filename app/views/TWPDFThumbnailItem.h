#pragma once

#include "app/views/TWPDFSelectionTextFieldCell.h"
#include "app/views/TWPDFSelectionView.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

#include <functional>

// One page thumbnail: the page image in an image box, its page number below, and the selection
// look of both. The collection view's item delegate: for each record it takes on the record's
// image and label and its selection, then draws itself.
class TWPDFThumbnailItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The image box is at most this big; the image is fitted into it, never enlarged.
    static constexpr double kImageBox = 160.0;

    explicit TWPDFThumbnailItem(QObject* parent = nullptr);

    // The scale at which an image of `imageSize` is drawn in an image view of `boundsSize`.
    [[nodiscard]] static float imageReduction(const QSizeF& imageSize, const QSizeF& boundsSize);
    // Where that image lies in the image view's bounds (origin not added).
    [[nodiscard]] static QRectF imageRectInImageView(const QSizeF& imageSize,
                                                     const QSizeF& boundsSize);

    // The same for the item's current image and image view.
    [[nodiscard]] float imageReduction() const;
    [[nodiscard]] QRectF imageRectInImageView() const;

    // The image view's frame and the label's frame in an item of `itemSize`.
    [[nodiscard]] static QRectF thumbnailFrame(const QSizeF& itemSize);
    [[nodiscard]] static QRectF labelFrame(const QSizeF& itemSize);

    // Takes on a selection state: the selection look is placed around the image as drawn now.
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_view.selected(); }

    // The represented record's content. `image` may be null while it is made; `pageSize` then
    // stands in for its size.
    void setRepresentedObject(const QImage& image, const QSizeF& pageSize, const QString& label);
    void setItemSize(const QSizeF& size);
    // Places the image view in the item (setItemSize() places it by the item's layout).
    void setThumbnailFrame(const QRectF& frame) { m_thumbnailFrame = frame; }

    [[nodiscard]] const TWPDFSelectionView& view() const { return m_view; }
    [[nodiscard]] const TWPDFSelectionTextFieldCell& textFieldCell() const { return m_cell; }
    [[nodiscard]] QRectF thumbnail() const { return m_thumbnailFrame; }
    [[nodiscard]] QRectF label() const { return m_labelFrame; }

    // The size in points of a record's page (for the placeholder while its image is made).
    void setPageSizeProvider(std::function<QSizeF(int row)> provider);

    // Draws the item with its top left at the origin.
    void draw(QPainter& painter, const QWidget* widget) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    [[nodiscard]] QSizeF shownImageSize() const;

    TWPDFSelectionView m_view;
    TWPDFSelectionTextFieldCell m_cell;
    QImage m_image;
    QSizeF m_placeholderSize;
    QSizeF m_itemSize;
    QRectF m_thumbnailFrame;
    QRectF m_labelFrame;
    std::function<QSizeF(int)> m_pageSize;
};
