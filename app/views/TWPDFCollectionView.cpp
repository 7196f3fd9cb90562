#include "app/views/TWPDFCollectionView.h"

TWPDFCollectionView::TWPDFCollectionView(QWidget* parent)
    : QListView(parent)
{
}
