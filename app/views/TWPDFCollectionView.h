#pragma once

#include <QListView>

// The page thumbnails beside the main page view.
class TWPDFCollectionView : public QListView
{
    Q_OBJECT

public:
    explicit TWPDFCollectionView(QWidget* parent = nullptr);
};
