/*
 * Tests the image helpers that reduce pictures to black and white, either against a threshold or
 * by spreading error, and that convert to gray and pack gray into 1-bit rows. Images are built
 * byte by byte so that each expected output can be worked out by hand. Row filler bytes are set to
 * 0x5A, so the tests can check that results keep them and that the source image is left unchanged.
 */
#include "core/render/GraphicsAdditions.h"
#include "tst_render.h"

#include <QTest>

using namespace GraphicsAdditions;

namespace {

// Writes the four bytes directly, so memory order is R, G, B, A as RGBA8888 defines it, whatever
// the platform's byte order.
QImage rgbaPixel(int r, int g, int b, int a = 255)
{
    QImage image(1, 1, QImage::Format_RGBA8888);
    uchar* p = image.scanLine(0);
    p[0] = uchar(r);
    p[1] = uchar(g);
    p[2] = uchar(b);
    p[3] = uchar(a);
    return image;
}

// A Grayscale8 image of `width` x rows with the given values and filler bytes set to 0x5A.
QImage grayImage(int width, const QList<QList<int>>& rows)
{
    QImage image(width, int(rows.size()), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        // Fills the whole line first, then the pixels, so only bytes past width keep 0x5A; each
        // entry of rows needs at least width values.
        std::memset(line, 0x5A, size_t(image.bytesPerLine()));
        for (int x = 0; x < width; ++x)
            line[x] = uchar(rows[y][x]);
    }
    return image;
}

} // namespace

// The expected value is the threshold times 255, rounded to nearest and clamped to 0..255. For
// example, 0.34 gives 86.7 and so 87, a tie like 127.5 goes to the even 128, and NaN gives 0.
void TestGraphicsAdditions::comparisonValues_data()
{
    QTest::addColumn<float>("threshold");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.34") << 0.34f << 87;
    QTest::newRow("0.55") << 0.55f << 140;
    QTest::newRow("0.70") << 0.70f << 178;
    QTest::newRow("0.84") << 0.84f << 214;
    QTest::newRow("0.99") << 0.99f << 252;
    QTest::newRow("above one") << 1.5f << 255;
    QTest::newRow("below zero") << -0.2f << 0;
    QTest::newRow("half rounds to even") << 0.5f << 128; // 127.5
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0;
}

void TestGraphicsAdditions::comparisonValues()
{
    QFETCH(float, threshold);
    QFETCH(int, expected);
    QCOMPARE(thresholdComparisonValue(threshold), expected);
}

// A pixel is on when its weighted gray is above the comparison value, and the weights 77, 150 and
// 29 sum to 256. For example, magenta has gray 106: that is above 87 at 0.34, so it is on, but not
// above 178 at 0.70, so it is off.
void TestGraphicsAdditions::threshold_data()
{
    QTest::addColumn<float>("threshold");
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<bool>("on");
    // The gray value (77:150:29) is compared, so a gray pixel is compared as itself.
    QTest::newRow("gray at T") << 0.70f << QColor(178, 178, 178) << false;
    QTest::newRow("gray above T") << 0.70f << QColor(179, 179, 179) << true;
    // Coloured text stays as dark as it looks, even at the lightest levels.
    QTest::newRow("blue at 0.99") << 0.99f << QColor(0, 0, 255) << false; // gray 29
    QTest::newRow("blue at 0.34") << 0.34f << QColor(0, 0, 255) << false;
    QTest::newRow("red at 0.99") << 0.99f << QColor(255, 0, 0) << false; // gray 77
    QTest::newRow("red at 0.34") << 0.34f << QColor(255, 0, 0) << false;
    QTest::newRow("magenta at 0.70") << 0.70f << QColor(255, 0, 255) << false; // gray 106
    QTest::newRow("magenta at 0.34") << 0.34f << QColor(255, 0, 255) << true;
    // Weighted, not the largest sample: green 255 gives gray 149.
    QTest::newRow("green above 0.55") << 0.55f << QColor(0, 255, 0) << true;
    QTest::newRow("green below 0.70") << 0.70f << QColor(0, 255, 0) << false;
    QTest::newRow("yellow above 0.84") << 0.84f << QColor(255, 255, 0) << true; // gray 226
    // At the clamped ends, above one compares with 255, so not even white is on. Below zero
    // compares with 0, so black is off but gray 1 is on.
    QTest::newRow("above one, white") << 2.0f << QColor(255, 255, 255) << false;
    QTest::newRow("below zero, black") << -1.0f << QColor(0, 0, 0) << false;
    QTest::newRow("below zero, near black") << -1.0f << QColor(1, 1, 1) << true;
}

// On pixels take onColour and off pixels take offColour, keeping their alpha; the same case is run
// through three pixel formats.
void TestGraphicsAdditions::threshold()
{
    QFETCH(float, threshold);
    QFETCH(QColor, pixel);
    QFETCH(bool, on);
    const QColor offColour(10, 20, 30);
    const QColor onColour(Qt::white);
    const QRgb expected = on ? onColour.rgb() : offColour.rgb();

    // Byte-ordered samples with an alpha that must survive, and native 32-bit pixels.
    const QImage rgba = rgbaPixel(pixel.red(), pixel.green(), pixel.blue(), 77);
    const QImage result = monochromeImageRepWithThreshold(rgba, threshold, offColour, onColour);
    const uchar* p = result.constScanLine(0);
    QCOMPARE(qRgb(p[0], p[1], p[2]), expected);
    // Alpha 77 carries into the result, and the next line checks that the source still holds its
    // own byte.
    QCOMPARE(int(p[3]), 77);
    QCOMPARE(int(rgba.constScanLine(0)[3]), 77);

    QImage argb(1, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(pixel.red(), pixel.green(), pixel.blue(), 200));
    const QImage native = monochromeImageRepWithThreshold(argb, threshold, offColour, onColour);
    // ARGB32 pixels are native 32-bit words, so the colour bits are compared with alpha 200 (0xc8)
    // put back on top.
    QCOMPARE(native.pixel(0, 0), (expected & 0x00ffffffu) | 0xc8000000u);

    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, pixel.rgb());
    // RGB888 has no alpha, so the pixel reads back opaque and must equal expected as it stands.
    QCOMPARE(monochromeImageRepWithThreshold(rgb, threshold, offColour, onColour).pixel(0, 0),
             expected);
}

void TestGraphicsAdditions::thresholdLeavesReceiverAndFillers()
{
    // Width 3 in RGB888 has a filler byte per row (9 bytes rounded to 12).
    QImage image(3, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y) {
        std::memset(image.scanLine(y), 0x5A, size_t(image.bytesPerLine()));
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(x * 100, 50, 50));
    }
    const QImage before = image.copy();
    // Pixel (2,0) is 200,50,50, with gray about 95: at 0.99 the comparison value is 252, so it is
    // off; at 0.0 it is 0, so it is on.
    const QImage dark = monochromeImageRepWithThreshold(image, 0.99f, Qt::black, Qt::white);
    const QImage light = monochromeImageRepWithThreshold(image, 0.0f, Qt::black, Qt::white);
    // Neither call changed the source image.
    QCOMPARE(image, before);
    QCOMPARE(dark.pixel(2, 0), qRgb(0, 0, 0));
    QCOMPARE(light.pixel(2, 0), qRgb(255, 255, 255));
    for (int y = 0; y < 2; ++y) {
        // Bytes 9 and beyond are fillers, and both results must still hold the source's 0x5A
        // there.
        for (int i = 9; i < image.bytesPerLine(); ++i) {
            QCOMPARE(int(dark.constScanLine(y)[i]), 0x5A);
            QCOMPARE(int(light.constScanLine(y)[i]), 0x5A);
        }
    }
}

// Pixels of 128 or more become 255, the rest 0. The error (input minus output) goes to the right,
// below-left, below and below-right neighbours in shares that these rows pin to 7/16, 3/16, 5/16
// and 1/16, truncated toward zero.
void TestGraphicsAdditions::diffusion_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QList<int>>>("input");
    QTest::addColumn<QList<QList<int>>>("expected");
    // 100: error 100, right neighbour gets 43 -> 143 -> 255.
    QTest::newRow("one row 100 100")
        << 2 << QList<QList<int>>{{100, 100}} << QList<QList<int>>{{0, 255}};
    // 200 becomes 255 and 127 becomes 0; with the 128 in the error -1 row turning to 255, this
    // puts the cut at 128.
    QTest::newRow("1x1 200") << 1 << QList<QList<int>>{{200}} << QList<QList<int>>{{255}};
    QTest::newRow("1x1 127") << 1 << QList<QList<int>>{{127}} << QList<QList<int>>{{0}};
    // An error of 15 gives the shares 6 (right), 2 (below left), 4 (below), 0 (below right):
    // each neighbour is set one below or at the 128 boundary to show its share exactly.
    QTest::newRow("share right 6")
        << 2 << QList<QList<int>>{{15, 122}} << QList<QList<int>>{{0, 255}};
    QTest::newRow("share right not 7")
        << 2 << QList<QList<int>>{{15, 121}} << QList<QList<int>>{{0, 0}};
    QTest::newRow("share below 4")
        << 1 << QList<QList<int>>{{15}, {124}} << QList<QList<int>>{{0}, {255}};
    QTest::newRow("share below not 5")
        << 1 << QList<QList<int>>{{15}, {123}} << QList<QList<int>>{{0}, {0}};
    QTest::newRow("share below left 2")
        << 2 << QList<QList<int>>{{255, 15}, {126, 0}} << QList<QList<int>>{{255, 0}, {255, 0}};
    QTest::newRow("share below left not 3")
        << 2 << QList<QList<int>>{{255, 15}, {125, 0}} << QList<QList<int>>{{255, 0}, {0, 0}};
    QTest::newRow("share below right 0")
        << 2 << QList<QList<int>>{{15, 255}, {255, 127}} << QList<QList<int>>{{0, 255}, {255, 0}};
    // An error of -1 gives 0 to every neighbour (truncation toward zero, not down).
    QTest::newRow("error -1 spreads nothing")
        << 2 << QList<QList<int>>{{254, 128}} << QList<QList<int>>{{255, 255}};
    // 250 + 7 is clamped to 255 at once instead of wrapping; 3 - 10 is clamped to 0.
    QTest::newRow("clamp high") << 2 << QList<QList<int>>{{16, 250}} << QList<QList<int>>{{0, 255}};
    QTest::newRow("clamp low") << 2 << QList<QList<int>>{{232, 3}} << QList<QList<int>>{{255, 0}};
}

// Besides the pixel values, the result must stay Grayscale8, and its filler bytes must still read
// 0x5A.
void TestGraphicsAdditions::diffusion()
{
    QFETCH(int, width);
    QFETCH(QList<QList<int>>, input);
    QFETCH(QList<QList<int>>, expected);
    const QImage source = grayImage(width, input);
    const QImage result = errorDiffusionRepresentation(source);
    QCOMPARE(result.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < width; ++x)
            QCOMPARE(int(result.constScanLine(y)[x]), expected[y][x]);
        for (int i = width; i < result.bytesPerLine(); ++i)
            QCOMPARE(int(result.constScanLine(y)[i]), 0x5A);
    }
}

// A size of 37 x 23 with values (x*37 + y*91) mod 256 gives irregular gray over odd sizes, so the
// edge pixels, which have fewer neighbours to push error to, are covered too.
void TestGraphicsAdditions::diffusionGivesOnlyBlackAndWhite()
{
    // The first column and the last row come out as 0 or 255 like every other pixel.
    QImage noise(37, 23, QImage::Format_Grayscale8);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.scanLine(y)[x] = uchar((x * 37 + y * 91) % 256);
    const QImage diffused = errorDiffusionRepresentation(noise);
    for (int y = 0; y < diffused.height(); ++y)
        for (int x = 0; x < diffused.width(); ++x) {
            const int v = diffused.constScanLine(y)[x];
            // The failure message names the offending pixel as x,y.
            QVERIFY2(v == 0 || v == 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

// Transparent pixels count as black and opaque ones by their colour, and a null image gives a null
// result from each of the three helpers.
void TestGraphicsAdditions::gray()
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(255, 255, 255, 0)); // transparent: nothing drawn, black
    const QImage gray = grayRepresentation(image);
    QCOMPARE(gray.format(), QImage::Format_Grayscale8);
    QCOMPARE(int(gray.constScanLine(0)[0]), 255);
    QCOMPARE(int(gray.constScanLine(0)[1]), 0);
    QCOMPARE(int(gray.constScanLine(0)[2]), 0);
    QVERIFY(grayRepresentation(QImage()).isNull());
    QVERIFY(errorDiffusionRepresentation(QImage()).isNull());
    QVERIFY(binaryRepresentation(QImage()).isNull());
}

// Each row of a 2-row gray image is filled with value and packed to 1 bit per pixel. 255 and 128
// give the same bytes while 127 gives zeros, the same 128 cut as the diffusion uses.
void TestGraphicsAdditions::packing_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("10 white") << 10 << 255 << QByteArray("\xFF\xC0", 2);
    QTest::newRow("10 at 128") << 10 << 128 << QByteArray("\xFF\xC0", 2);
    QTest::newRow("10 at 127") << 10 << 127 << QByteArray("\x00\x00", 2);
    QTest::newRow("8 white") << 8 << 255 << QByteArray("\xFF", 1);
    QTest::newRow("1 white") << 1 << 255 << QByteArray("\x80", 1);
}

void TestGraphicsAdditions::packing()
{
    QFETCH(int, width);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    QImage gray(width, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y) {
        std::memset(gray.scanLine(y), 0x5A, size_t(gray.bytesPerLine()));
        std::memset(gray.scanLine(y), value, size_t(width));
    }
    const QImage mono = binaryRepresentation(gray);
    QCOMPARE(mono.format(), QImage::Format_Mono);
    // Colour index 1 is white, so a set bit is a white pixel.
    QCOMPARE(mono.color(1), qRgb(255, 255, 255));
    for (int y = 0; y < 2; ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(mono.constScanLine(y)), expected.size()),
                 expected);
    // The gray source's filler bytes were left alone.
    QCOMPARE(int(gray.constScanLine(0)[gray.bytesPerLine() - 1]),
             gray.bytesPerLine() > width ? 0x5A : value);
}
