#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <functional>

class QPainter;

// Small documents that tests make on the spot.
namespace TestDocuments {

using PagePainter = std::function<void(QPainter&, const QSizeF& size, int page)>;

// Fills the whole page black.
void fillBlack(QPainter& painter, const QSizeF& size, int page);

// A PDF with one page per size (points), each drawn by `paint` in points.
QByteArray makePdf(const QList<QSizeF>& sizes, const PagePainter& paint = fillBlack);

// A PDF written by hand from its objects' bodies: object i + 1 is objects[i], the catalog is
// object 1, and a cross-reference table and trailer follow, so hostile or odd page trees can be
// built in a few lines.
QByteArray pdfFromObjects(const QList<QByteArray>& objects);

// A PNG of the given size filled red.
QByteArray pngBytes(int width, int height);

// A two-page PDF of a few hundred bytes whose first page shows an image that claims
// 2,000,000 x 2,000,000 pixels (`kind`: "image", "mask", "inline", "smask"); its second page
// is a black square.
QByteArray hugeImagePdf(const QByteArray& kind = "image");

} // namespace TestDocuments
