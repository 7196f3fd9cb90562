// Draws the application icon: <folder>/<size>x<size>/apps/ormelind.png for every size given
// after the folder.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    // Premultiplied ARGB filled with transparency, so the corners outside the rounded tile stay
    // clear.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is on a 256 by 256 grid. For size 48 the scale is 0.1875, so the
    // tile's 12-unit margin becomes 2.25 pixels.
    painter.scale(size / 256.0, size / 256.0);

    // A rounded tile in blue.
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(64, 140, 220));
    tile.setColorAt(1, QColor(28, 84, 160));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(12, 12, 232, 232), 48, 48);

    // A page with a folded corner and lines of text.
    QPainterPath page;
    page.moveTo(64, 40);
    page.lineTo(160, 40);
    // The edge cuts from (160, 40) to (196, 76), leaving the corner for the fold triangle drawn
    // next.
    page.lineTo(196, 76);
    page.lineTo(196, 204);
    page.lineTo(64, 204);
    page.closeSubpath();
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(page);
    painter.setBrush(QColor(200, 212, 228));
    QPainterPath fold;
    fold.moveTo(160, 40);
    fold.lineTo(160, 76);
    fold.lineTo(196, 76);
    fold.closeSubpath();
    painter.drawPath(fold);
    painter.setBrush(QColor(120, 130, 145));
    for (int line = 0; line < 5; ++line)
        painter.drawRect(QRectF(84, 92 + line * 18, line == 4 ? 56 : 92, 7));

    // A paper plane leaving the page: sending.
    QPainterPath plane;
    plane.moveTo(128, 200);
    plane.lineTo(236, 148);
    plane.lineTo(176, 232);
    plane.lineTo(164, 208);
    plane.closeSubpath();
    painter.setBrush(QColor(255, 196, 60));
    painter.setPen(QPen(QColor(150, 100, 10), 3));
    painter.drawPath(plane);
    // A line from the tail notch to the tip, drawn with the same pen as the outline.
    painter.drawLine(QPointF(164, 208), QPointF(236, 148));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        // Text that is not a number gives 0 from toInt and ends the run with 2, as zero and
        // negative sizes do. Files written for earlier sizes stay.
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0)
            return 2;
        // For size 48 the file is <folder>/48x48/apps/ormelind.png.
        const QString sub = QStringLiteral("%1x%1/apps").arg(size);
        if (!folder.mkpath(sub) ||
            !drawIcon(size).save(folder.filePath(sub + QStringLiteral("/ormelind.png"))))
            return 1;
    }
    return 0;
}
