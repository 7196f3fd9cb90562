// Draws the address book's fallback images into the folder given as the only argument:
// CompanyImage.png, PersonImage.png, UnknownPersonImageIncoming.png and
// UnknownPersonImageOutgoing.png, and the preferences' system pane state images Success.png
// and attention.png, 64 x 64 pixels each.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Every image is square at this size, and the figures below use fixed coordinates on this 64-pixel
// grid.
constexpr int kSize = 64;

QImage canvas()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawBadge(QPainter& painter, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The circle is inset by 2 on every side, spanning 2 to 62, so its antialiased edge stays
    // inside the image.
    painter.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
}

void drawPerson(QPainter& painter)
{
    // Head and shoulders in nearly opaque white over the badge. The pen stays as the caller left
    // it, which is NoPen after drawBadge.
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(QRectF(22, 12, 20, 20));
    QPainterPath body;
    body.moveTo(12, 54);
    // Both control points sit at height 36, which rounds the shoulders. Closing the path draws the
    // straight bottom edge from 52 back to 12.
    body.cubicTo(12, 36, 52, 36, 52, 54);
    body.closeSubpath();
    painter.drawPath(body);
}

void drawCompany(QPainter& painter)
{
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(QRectF(18, 16, 28, 36));
    painter.setBrush(QColor(90, 110, 140));
    // Windows on a grid of 3 columns by 4 rows: x at 22, 30 and 38, y at 20, 27, 34 and 41, each 4
    // pixels square.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawRect(QRectF(22 + column * 8, 20 + row * 7, 4, 4));
    // The door spans x 29 to 35, centred on the building from 18 to 46, and ends at the building's
    // base, 52.
    painter.drawRect(QRectF(29, 45, 6, 7));
}

void drawArrow(QPainter& painter, bool incoming, const QColor& color)
{
    painter.setBrush(color);
    painter.setPen(QPen(Qt::white, 2));
    // A smaller circle in the lower right, from 38 to 62, ringed in white to stand off the badge
    // beneath.
    painter.drawEllipse(QRectF(38, 38, 24, 24));
    QPainterPath arrow;
    if (incoming) { // pointing down-left, into the badge
        arrow.moveTo(56, 44);
        arrow.lineTo(45, 55);
        // moveTo starts the arrowhead as a separate stroke, so the path is two open lines.
        arrow.moveTo(45, 47);
        arrow.lineTo(45, 55);
        arrow.lineTo(53, 55);
    } else { // pointing up-right, out of the badge
        arrow.moveTo(44, 56);
        arrow.lineTo(55, 45);
        arrow.moveTo(47, 45);
        arrow.lineTo(55, 45);
        arrow.lineTo(55, 53);
    }
    // No brush, so the open path is only stroked, never filled.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arrow);
}

void drawCheckMark(QPainter& painter)
{
    drawBadge(painter, QColor(40, 150, 80));
    QPainterPath check;
    check.moveTo(18, 33);
    check.lineTo(28, 43);
    check.lineTo(46, 22);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(check);
}

void drawWarning(QPainter& painter)
{
    QPainterPath triangle;
    triangle.moveTo(32, 4);
    triangle.lineTo(61, 58);
    triangle.lineTo(3, 58);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(150, 110, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(245, 190, 30));
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 30, 0));
    // The exclamation mark: a bar 6 wide and a 7-pixel dot below it, both centred on x 32.
    painter.drawRoundedRect(QRectF(29, 20, 6, 23), 3, 3);
    painter.drawEllipse(QRectF(28.5, 47, 7, 7));
}

// A failure is reported on stderr and returned, so main can still try every image before choosing
// its exit code.
bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".png");
    if (image.save(path))
        return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parents, and an existing folder counts as success.
    if (!QDir().mkpath(folder))
        return 1;

    // Each image gets its own painter, which ends when the lambda returns, before the image is
    // saved.
    const auto draw = [](auto&& paint) {
        QImage image = canvas();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        return image;
    };
    const QColor personColor(120, 130, 145);
    const QColor unknownColor(165, 170, 178);
    // &= keeps going after a failure, so one unwritable file does not stop the rest. The exit code
    // is 1 if any file failed.
    bool ok = true;
    ok &= save(draw([&](QPainter& p) {
                   drawBadge(p, QColor(90, 110, 140));
                   drawCompany(p);
               }),
               folder, "CompanyImage");
    ok &= save(draw([&](QPainter& p) {
                   drawBadge(p, personColor);
                   drawPerson(p);
               }),
               folder, "PersonImage");
    ok &= save(draw([&](QPainter& p) {
                   drawBadge(p, unknownColor);
                   drawPerson(p);
                   drawArrow(p, true, QColor(40, 150, 80));
               }),
               folder, "UnknownPersonImageIncoming");
    ok &= save(draw([&](QPainter& p) {
                   drawBadge(p, unknownColor);
                   drawPerson(p);
                   drawArrow(p, false, QColor(40, 110, 200));
               }),
               folder, "UnknownPersonImageOutgoing");
    // drawCheckMark and drawWarning paint their own background, so they are passed in directly.
    ok &= save(draw(drawCheckMark), folder, "Success");
    ok &= save(draw(drawWarning), folder, "attention");
    return ok ? 0 : 1;
}
