#include "support/TestDocuments.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace TestDocuments {

void fillBlack(QPainter& painter, const QSizeF& size, int)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
}

QByteArray makePdf(const QList<QSizeF>& sizes, const PagePainter& paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point));
    QPainter painter(&writer);
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point));
            writer.newPage();
        }
        paint(painter, sizes[i], i);
    }
    painter.end();
    return bytes;
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TestDocuments
