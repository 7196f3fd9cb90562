#pragma once

#include <QListView>

#include <limits>

// The page thumbnails beside the main page view.
class TWPDFCollectionView : public QListView
{
    Q_OBJECT

public:
    // The index of no thumbnail.
    static constexpr quint64 NoIndex = quint64(std::numeric_limits<qint64>::max());

    explicit TWPDFCollectionView(QWidget* parent = nullptr);

    // Position of the thumbnail under the last context click, or NoIndex.
    [[nodiscard]] quint64 rightClickedItemIndex() const { return m_rightClickedItemIndex; }
    void setRightClickedItemIndex(quint64 index) { m_rightClickedItemIndex = index; }

private:
    quint64 m_rightClickedItemIndex = NoIndex;
};
