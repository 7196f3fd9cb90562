/*
 * Checks the fax PDF pipeline from both ends. Input PDFs are built with makePdf and rewritten with
 * qpdf in editPages. Output is measured with Poppler (pageSizes, darkBounds), compared pixel by
 * pixel in black and white (firstDifference), and the written G4 streams are decoded separately
 * with libtiff (decodeGroup4). The tests cover placing a page on the fixed 2380 x 3368 canvas,
 * binarisation, worker counts, blank-page reporting, cancellation and the render lock, page-tree
 * repair, joining, cover sheets, page removal and the page header. The generator keeps static
 * settings and shared files in the application support folder, so init resets both before each
 * test function.
 */
#include "core/files/OBApplicationHelper.h"
#include "core/files/OBUserDefaults.h"
#include "core/files/VLFaxFileManager.h"
#include "core/render/FaxPageRenderer.h"
#include "core/render/GraphicsAdditions.h"
#include "core/render/PageTreeRepair.h"
#include "core/render/VLFaxHelper.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/SecurityScopedBookmark.h"
#include "platform/SystemLog.h"
#include "support/TestDocuments.h"
#include "tst_render.h"

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <QMap>
#include <QMutex>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

using FaxPageRenderer::kCanvasHeight;
using FaxPageRenderer::kCanvasWidth;

namespace {

using TestDocuments::hugeImagePdf;
using TestDocuments::makePdf;

// Runs `edit` on every page dictionary of `pdf` and gives the rewritten bytes.
QByteArray editPages(const QByteArray& pdf, const std::function<void(QPDFObjectHandle)>& edit,
                     const std::function<void(QPDFWriter&)>& configure = {})
{
    // qpdf parses the bytes from memory; "fixture" is only the name it gives the input in its own
    // messages.
    QPDF doc;
    doc.processMemoryFile("fixture", pdf.constData(), size_t(pdf.size()));
    // Each handle refers to the page object inside doc, so a replaceKey made by edit changes the
    // document that the writer then serialises.
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages())
        edit(page.getObjectHandle());
    QPDFWriter writer(doc);
    // configure runs after the output target is set and before write, so settings such as
    // encryption parameters take effect in the written bytes.
    writer.setOutputMemory();
    if (configure)
        configure(writer);
    writer.write();
    // The buffer is held by the shared pointer while QByteArray copies its bytes, so the result
    // owns its own data.
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

// Gives an empty array when the file cannot be opened. Tests compare these bytes to check that a
// file was left exactly as it was.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // On failure QVERIFY records the failure and returns from this helper only; the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Page sizes (points, as viewers show them) of the PDF at `path`; empty when unreadable.
QList<QSizeF> pageSizes(const QString& path)
{
    QList<QSizeF> sizes;
    // pageSizeF gives the size in points after the page's rotation, so a quarter-turned A4 page
    // reads 842 x 595.
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    if (!doc)
        return sizes;
    for (int i = 0; i < doc->numPages(); ++i)
        sizes.append(doc->page(i)->pageSizeF());
    return sizes;
}

// Bounding box of pixels darker than 128.
QRect darkBounds(const QImage& image)
{
    // Colour pixels are judged by their gray level, so a saturated colour counts as dark only when
    // its gray value is below 128.
    const QImage gray = GraphicsAdditions::grayRepresentation(image);
    // The bounds start inverted, so the first dark pixel sets all four edges. x1 stays -1 when
    // nothing is dark.
    int x0 = gray.width(), y0 = gray.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (row[x] < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    // A page with no dark pixel gives a null QRect, which tests read as a white page. The
    // two-point QRect is inclusive: one dark pixel at 5,7 gives QRect(5, 7, 1, 1), and dark
    // columns 0 to 2379 give width 2380.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// Each of the four edges may be off by up to slack pixels on its own, so an edge moved by one
// pixel of rounding at a block's border still passes.
bool near(const QRect& actual, const QRect& expected, int slack = 1)
{
    return std::abs(actual.left() - expected.left()) <= slack &&
           std::abs(actual.top() - expected.top()) <= slack &&
           std::abs(actual.right() - expected.right()) <= slack &&
           std::abs(actual.bottom() - expected.bottom()) <= slack;
}

QString describe(const QRect& r)
{
    // Prints the inclusive corners, the same edges that near compares, so a failure message shows
    // directly which edge is off.
    return QStringLiteral("(%1,%2)-(%3,%4)")
        .arg(r.left())
        .arg(r.top())
        .arg(r.right())
        .arg(r.bottom());
}

// A page with text, lines, a gradient and noise: something of every kind a fax meets.
void paintMixed(QPainter& painter, const QSizeF& size, int page)
{
    // The page is filled white first, so only the drawn shapes, text and images can give dark
    // pixels.
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 60),
                     QStringLiteral("Fax page %1 \u2013 0123456789").arg(page + 1));
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.drawEllipse(QRectF(40, 100, 200, 120));
    painter.drawLine(QPointF(40, 240), QPointF(size.width() - 40, 300));
    QLinearGradient gradient(QPointF(40, 0), QPointF(size.width() - 40, 0));
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, QColor(255, 200, 120));
    painter.fillRect(QRectF(40, 320, size.width() - 80, 80), gradient);
    QImage noise(64, 64, QImage::Format_RGB32);
    // The fixed seed makes every call paint the same noise. goldenPage and the comparison of two
    // renderings of one page depend on this.
    QRandomGenerator random(7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(int(random.bounded(256)), x * 4, y * 4));
    painter.drawImage(QRectF(40, 420, 160, 160), noise);
}

// The fax bits of page `index` as a Mono image (white = 1), through the production path.
QImage faxPage(FaxPageRenderer::Source& doc, int index, int threshold)
{
    // The worker fills one buffer of kFaxPageBytes laid out as kCanvasHeight rows of
    // kFaxBytesPerLine bytes. Each byte is inverted on copy, so in the worker's own bits a set bit
    // is black.
    std::vector<std::uint8_t> bits(FaxPageRenderer::kFaxPageBytes);
    FaxPageRenderer::FaxPageWorker worker;
    worker.render(doc, index, threshold, bits.data());
    QImage mono(kCanvasWidth, kCanvasHeight, QImage::Format_Mono);
    // Colour index 0 is black and index 1 is white, so a set bit in the image shows as white.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < kCanvasHeight; ++y) {
        uchar* row = mono.scanLine(y);
        // A QImage row is padded to a multiple of four bytes and may be longer than the fax row,
        // so the whole row is cleared before the fax bytes are copied in.
        std::memset(row, 0, size_t(mono.bytesPerLine()));
        for (int i = 0; i < FaxPageRenderer::kFaxBytesPerLine; ++i)
            row[i] = uchar(~bits[size_t(y) * FaxPageRenderer::kFaxBytesPerLine + size_t(i)]);
        // When the width is not a multiple of 8, the last byte holds bits beyond the page. With
        // 2380 columns, 2380 % 8 = 4, and 0xff00 >> 4 = 0x0ff0 becomes 0xf0 as a uchar. That keeps
        // the four leftmost pixels of byte 297 and clears the rest.
        if (kCanvasWidth % 8)
            row[kCanvasWidth / 8] &= uchar(0xff00 >> (kCanvasWidth % 8));
    }
    return mono;
}

// Whether `actual` pixel `x,y` of a Mono/any image is white.
bool isWhite(const QImage& image, int x, int y)
{
    // Uses qGray against 128, so the same test works for the Mono fax images and for RGB pages
    // rendered by Poppler.
    return qGray(image.pixel(x, y)) >= 128;
}

// The first pixel where two same-sized images differ in black and white, and the count.
QString firstDifference(const QImage& a, const QImage& b, int* count)
{
    *count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (isWhite(a, x, y) != isWhite(b, x, y)) {
                if (++*count == 1)
                    first = QStringLiteral("first difference at %1,%2").arg(x).arg(y);
            }
    return first;
}

// Decodes CCITT G4 data of a 2380 x 3368 page with libtiff into a Mono image (white = 1).
QImage decodeGroup4(const std::string& coded)
{
    // The in-memory file that libtiff reads and writes through the client callbacks. The callbacks
    // share position, so a seek moves where the next read or write happens.
    struct Memory
    {
        QByteArray data;
        qint64 position = 0;
    } file;
    // The copy is clamped to the bytes left after position. The std::max turns a negative
    // remainder, from a seek past the end, into a read of nothing.
    auto read = [](thandle_t h, void* buf, tmsize_t size) -> tmsize_t {
        auto* f = static_cast<Memory*>(h);
        const qint64 n = std::max<qint64>(0, std::min<qint64>(size, f->data.size() - f->position));
        std::memcpy(buf, f->data.constData() + f->position, size_t(n));
        f->position += n;
        return n;
    };
    // The array grows whenever a write reaches past its end, so libtiff can write its header,
    // strip and directory at whatever offsets it chooses.
    auto write = [](thandle_t h, void* buf, tmsize_t size) -> tmsize_t {
        auto* f = static_cast<Memory*>(h);
        if (f->position + size > f->data.size())
            f->data.resize(f->position + size);
        std::memcpy(f->data.data() + f->position, buf, size_t(size));
        f->position += size;
        return size;
    };
    // SEEK_SET counts from 0, SEEK_CUR from the current position and SEEK_END from the array's
    // size. The unsigned offset is added as a qint64.
    auto seek = [](thandle_t h, toff_t off, int whence) -> toff_t {
        auto* f = static_cast<Memory*>(h);
        f->position = (whence == SEEK_CUR   ? f->position
                       : whence == SEEK_END ? f->data.size()
                                            : 0) +
                      qint64(off);
        return toff_t(f->position);
    };
    // Closing does nothing because Memory lives on this function's stack. The map callback returns
    // 0, so libtiff maps nothing and reads through read.
    auto close = [](thandle_t) { return 0; };
    auto size = [](thandle_t h) { return toff_t(static_cast<Memory*>(h)->data.size()); };
    auto map = [](thandle_t, void**, toff_t*) { return 0; };
    auto unmap = [](thandle_t, void*, toff_t) {};
    // The coded bytes are wrapped in a single-strip TIFF whose tags declare 2380 x 3368, one bit
    // per sample and CCITT Group 4. The write and read back then decode the stream with libtiff's
    // own decoder, apart from the code that produced it.
    TIFF* out = TIFFClientOpen("t", "w", &file, read, write, seek, close, size, map, unmap);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2380);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 3368);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 3368);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With min-is-white, libtiff gives 1 for a black pixel, so the bytes are inverted when copied
    // into the image whose colour index 1 is white.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The raw write stores the coded bytes unchanged as strip 0. const_cast is needed only because
    // the libtiff call takes a non-const pointer.
    TIFFWriteRawStrip(out, 0, const_cast<char*>(coded.data()), tmsize_t(coded.size()));
    TIFFClose(out);
    // The same Memory is reused for reading, so its position must go back to the start of the
    // file.
    file.position = 0;
    TIFF* in = TIFFClientOpen("t", "r", &file, read, write, seek, close, size, map, unmap);
    QImage mono(2380, 3368, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // 2380 pixels take 297.5 bytes, rounded up to 298 per row: 298 x 3368 bytes in all for the
    // single strip.
    std::vector<uchar> bits(size_t(298) * 3368);
    // A file that cannot be opened, or data that cannot be decoded, gives a null image. The
    // caller's size comparison then fails.
    if (!in || TIFFReadEncodedStrip(in, 0, bits.data(), tmsize_t(bits.size())) < 0)
        return {};
    TIFFClose(in);
    // Only the first 298 bytes of each image row are filled. The inverted padding bits past column
    // 2380 are never read, because isWhite stays within the width.
    for (int y = 0; y < 3368; ++y)
        for (int i = 0; i < 298; ++i)
            mono.scanLine(y)[i] = uchar(~bits[size_t(y) * 298 + size_t(i)]);
    return mono;
}

QString dataPath(const QString& name)
{
    // The macro is a string literal joined to the path at compile time, so reference files are
    // read from, and on update written into, the directory it names.
    return QStringLiteral(ORMELIND_TEST_SOURCE_DIR "/tests/core/render/data/") + name;
}

} // namespace

// Runs before each test function, so every test starts with an empty support folder and no saved
// report-folder bookmark. The zero and -1 values are what the data columns call the default: 0
// threads and pages per worker for the generator's own rule, -1 for the default page time limit.
void TestVLPDFGenerator::init()
{
    m_support = OBApplicationHelper::applicationSupportFolder();
    QDir(m_support).removeRecursively();
    QVERIFY(QDir().mkpath(m_support));
    OBUserDefaults::userDefaults().removeObjectForKey(QStringLiteral("faxReportSavePathData"));
    VLPDFGenerator::setMaximumRenderThreads(0);
    VLPDFGenerator::setPagesPerWorker(0);
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(-1));
}

// The rows pin the rule: no worker for no pages, one worker for each full thirty pages with at
// least one for any page, four at most for 300 pages on eight cores, and never more than the
// reported maximum, with 0 cores counted as one. With ten pages per worker, 30 pages give 3. With
// one page per worker, 2 pages give 2.
void TestVLPDFGenerator::workersForPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("perWorker"); // 0: the rule's own pages per worker
    QTest::addColumn<int>("workers");
    QTest::newRow("no pages") << 0 << 8 << 0 << 0;
    QTest::newRow("one page") << 1 << 8 << 0 << 1;
    QTest::newRow("short document, all cores") << 29 << 8 << 0 << 1;
    QTest::newRow("a worker per thirty pages") << 30 << 8 << 0 << 1;
    QTest::newRow("not yet two") << 59 << 8 << 0 << 1;
    QTest::newRow("two workers") << 60 << 8 << 0 << 2;
    QTest::newRow("not yet three") << 89 << 8 << 0 << 2;
    QTest::newRow("three workers") << 90 << 8 << 0 << 3;
    QTest::newRow("four workers") << 120 << 8 << 0 << 4;
    QTest::newRow("long document, memory bound") << 300 << 8 << 0 << 4;
    QTest::newRow("long document, one core") << 300 << 1 << 0 << 1;
    QTest::newRow("long document, two cores") << 300 << 2 << 0 << 2;
    QTest::newRow("no cores reported") << 300 << 0 << 0 << 1;
    QTest::newRow("set: ten pages a worker") << 30 << 8 << 10 << 3;
    QTest::newRow("set: never more workers than pages") << 2 << 8 << 1 << 2;
}

void TestVLPDFGenerator::workersForPages()
{
    QFETCH(int, pages);
    QFETCH(int, maximum);
    QFETCH(int, perWorker);
    QFETCH(int, workers);
    // A perWorker of 0 calls the two-argument overload, so the default pages-per-worker is what
    // those rows test.
    QCOMPARE(perWorker > 0 ? VLPDFGenerator::workersForPages(pages, maximum, perWorker)
                           : VLPDFGenerator::workersForPages(pages, maximum),
             workers);
}

// The rows imply a scale of the smaller of 2380/width and 3368/height, centred vertically. For
// Letter, 2380/612 pixels per point makes 792 points exactly 3080 pixels, and (3368 - 3080) / 2 =
// 144. For landscape, 595 x 2380/842 is about 1681.8 and is kept as 1681, at y 843.
void TestVLPDFGenerator::fitOnCanvas_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QRect>("expected"); // the page on the canvas
    QTest::newRow("A4 covers the canvas") << QSizeF(595, 842) << QRect(0, 0, 2380, 3368);
    QTest::newRow("Letter with 144 pixel bands") << QSizeF(612, 792) << QRect(0, 144, 2380, 3080);
    QTest::newRow("landscape centred") << QSizeF(842, 595) << QRect(0, 843, 2380, 1681);
    QTest::newRow("100x100 scaled up") << QSizeF(100, 100) << QRect(0, 494, 2380, 2380);
    // (3368 - 2980.4) / 2 = 193.8: rounded, not truncated.
    QTest::newRow("fractional origin") << QSizeF(595, 745.1) << QRect(0, 194, 2380, 2980);
}

void TestVLPDFGenerator::fitOnCanvas()
{
    QFETCH(QSizeF, points);
    QFETCH(QRect, expected);
    // Every size in the rows must give a fit, and its origin and size must match the expected
    // rectangle exactly.
    const std::optional<FaxPageRenderer::PageFit> fit = FaxPageRenderer::pageFitForSize(points);
    QVERIFY(fit);
    QCOMPARE(QRect(fit->originX, fit->originY, fit->width, fit->height), expected);

    // The same expectation is checked on the real rasterisation of a one-page fixture of that
    // size.
    const std::unique_ptr<FaxPageRenderer::Source> doc =
        FaxPageRenderer::Source::open(makePdf({points}));
    QVERIFY(doc);
    const QImage canvas = FaxPageRenderer::rasterizePDFPage(*doc, 1);
    QCOMPARE(canvas.size(), QSize(kCanvasWidth, kCanvasHeight));
    // The fixture page is expected to be dark over its whole area, so its dark bounds are where
    // the page lands on the canvas.
    const QRect dark = darkBounds(canvas);
    QVERIFY2(near(dark, expected),
             qPrintable(describe(dark) + QStringLiteral(" vs ") + describe(expected)));
    // Outside the page the canvas is pure white.
    if (expected.top() > 1) {
        QCOMPARE(canvas.pixel(kCanvasWidth / 2, expected.top() - 2), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(kCanvasWidth / 2, expected.bottom() + 2), qRgb(255, 255, 255));
    }
    // rasterizePDFPage takes page numbers from 1: for a one-page document, 1 is drawn and both 0
    // and 2 give null images.
    QVERIFY(FaxPageRenderer::rasterizePDFPage(*doc, 2).isNull());
    QVERIFY(FaxPageRenderer::rasterizePDFPage(*doc, 0).isNull());
}

// 40000 x 40000 pixels at four bytes each is 6.4e9 bytes, beyond what 32 bits can count, and that
// row expects "Memory not allocated!". Zero or negative sizes expect "Context not created!".
void TestVLPDFGenerator::bitmapContext_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("error"); // the standard-error text, empty when made
    QTest::newRow("canvas") << QSize(2380, 3368) << QString();
    QTest::newRow("one pixel") << QSize(1, 1) << QString();
    QTest::newRow("no width") << QSize(0, 3368) << "Context not created!";
    QTest::newRow("negative height") << QSize(10, -1) << "Context not created!";
    QTest::newRow("beyond 32 bits") << QSize(40000, 40000) << "Memory not allocated!";
}

void TestVLPDFGenerator::bitmapContext()
{
    QFETCH(QSize, size);
    QFETCH(QString, error);
    // The capture is alive during the call, so the error lines it collects are exactly those the
    // bitmap creation printed.
    LogCapture log;
    const QImage bitmap = FaxPageRenderer::createRGBBitmapContext(size.width(), size.height());
    // A failing size must give a null image and exactly one error line, with the expected text.
    if (!error.isEmpty()) {
        QVERIFY(bitmap.isNull());
        QCOMPARE(log.errorLines(), QStringList{error});
        return;
    }
    QCOMPARE(bitmap.size(), size);
    QCOMPARE(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    // A new bitmap is expected to be cleared to transparent black; its last pixel is checked as a
    // sample.
    QCOMPARE(bitmap.pixel(size.width() - 1, size.height() - 1), qRgba(0, 0, 0, 0));
    QCOMPARE(log.errorLines(), QStringList());
}

void TestVLPDFGenerator::viewerOrientationAndCropBox()
{
    // A black block in the upper left of an A4 page, the page turned a quarter clockwise:
    // viewers show a landscape page with the block in the upper right.
    const QByteArray block = makePdf({QSizeF(595, 842)}, [](QPainter& p, const QSizeF&, int) {
        // The painter draws from the top left, so this block is the upper-left quarter of the
        // portrait page.
        p.fillRect(QRectF(0, 0, 297.5, 421), Qt::black);
    });
    const QByteArray rotated = editPages(block, [](QPDFObjectHandle page) {
        // Turning the page a quarter clockwise makes it 842 x 595 as shown. That fits as 2380 x
        // 1681 at y 843, with the block in its right and upper half: x 1190 to 2379, y 843 to
        // about 843 + 840.
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    });
    std::unique_ptr<FaxPageRenderer::Source> doc = FaxPageRenderer::Source::open(rotated);
    QVERIFY(doc);
    QRect dark = darkBounds(FaxPageRenderer::rasterizePDFPage(*doc, 1));
    // Landscape fit: 2380 x 1681 at y 843; the block is its right half, upper half.
    QVERIFY2(near(dark, QRect(QPoint(1190, 843), QPoint(2379, 843 + 840)), 2),
             qPrintable(describe(dark)));

    // A crop box away from the origin: only the cropped square is shown, filling the width.
    const QByteArray square = makePdf({QSizeF(595, 842)}, [](QPainter& p, const QSizeF&, int) {
        // Painter y 142 to 242 on an 842-point page is PDF y 600 to 700. The crop box therefore
        // holds exactly the black square, which fills a 100 x 100 fit: 2380 x 2380 at y 494.
        p.fillRect(QRectF(400, 142, 100, 100), Qt::black); // PDF y 600..700
    });
    const QByteArray cropped = editPages(square, [](QPDFObjectHandle page) {
        page.replaceKey("/CropBox", QPDFObjectHandle::parse("[400 600 500 700]"));
    });
    doc = FaxPageRenderer::Source::open(cropped);
    QVERIFY(doc);
    dark = darkBounds(FaxPageRenderer::rasterizePDFPage(*doc, 1));
    QVERIFY2(near(dark, QRect(0, 494, 2380, 2380), 2), qPrintable(describe(dark)));
}

// useType 0 binarises by threshold and 1 by error diffusion. A thread count of 0 keeps the
// generator's default.
void TestVLPDFGenerator::renderedOutput_data()
{
    QTest::addColumn<qint64>("useType");
    QTest::addColumn<int>("threads");
    QTest::newRow("threshold, all cores") << qint64(0) << 0;
    QTest::newRow("threshold, one thread") << qint64(0) << 1;
    QTest::newRow("error diffusion, all cores") << qint64(1) << 0;
}

void TestVLPDFGenerator::renderedOutput()
{
    QFETCH(qint64, useType);
    QFETCH(int, threads);
    VLPDFGenerator::setMaximumRenderThreads(threads);
    VLPDFGenerator::setPagesPerWorker(1); // three pages on three workers where cores allow
    const QList<QSizeF> sizes{QSizeF(595, 842), QSizeF(612, 792), QSizeF(842, 595)};
    const QByteArray input = makePdf(sizes, paintMixed);

    // Index 2 selects the 0.70 threshold. 0.70 x 255 = 178.5, which is why the worker check below
    // passes 178 for threshold pages.
    const std::unique_ptr<Poppler::Document> result =
        VLPDFGenerator::generatePDFWithData(input, QStringLiteral("header"), useType, 2);
    QVERIFY(result);
    QCOMPARE(result->numPages(), 3);

    // Every page: 595 x 842 points, one image, G4 with the parameters a reader needs.
    QList<QImage> decoded;
    QPDF out;
    // The written file is read back from its fixed path with qpdf, independently of the Poppler
    // document the generator returns.
    out.processFile(QFile::encodeName(VLFaxFileManager::filePathForProcessedFaxFile()).constData());
    const auto pages = QPDFPageDocumentHelper(out).getAllPages();
    QCOMPARE(int(pages.size()), 3);
    for (QPDFPageObjectHelper page : pages) {
        // Every output page is A4 in points whatever the input page was; Letter and landscape
        // inputs are both fitted onto the canvas first.
        QCOMPARE(QString::fromStdString(page.getObjectHandle().getKey("/MediaBox").unparse()),
                 QStringLiteral("[ 0 0 595 842 ]"));
        const auto images = page.getImages();
        QCOMPARE(int(images.size()), 1);
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dict = image.getDict();
        QCOMPARE(QString::fromStdString(dict.getKey("/Filter").unparse()),
                 QStringLiteral("/CCITTFaxDecode"));
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        // K = -1 is pure two-dimensional Group 4 coding in the CCITTFaxDecode filter. Columns and
        // Rows must equal the canvas, because decodeGroup4 assumes 2380 x 3368.
        QCOMPARE(parms.getKey("/K").getIntValue(), -1);
        QCOMPARE(parms.getKey("/Columns").getIntValue(), 2380);
        QCOMPARE(parms.getKey("/Rows").getIntValue(), 3368);
        QCOMPARE(parms.getKey("/BlackIs1").getBoolValue(), false);
        // The raw stream data is still G4-coded, so decoding it with libtiff checks the coding
        // itself and not how qpdf or Poppler would show it.
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        decoded.append(decodeGroup4(
            std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize())));
    }

    // Each written page, decoded by a reader, shows exactly the pixels of the binarisation
    // operations applied to the composed canvas, in input order.
    const std::unique_ptr<FaxPageRenderer::Source> source = FaxPageRenderer::Source::open(input);
    for (int i = 0; i < 3; ++i) {
        // The expected page is the composed canvas binarised by GraphicsAdditions, at 0.70 for
        // type 0 or by error diffusion for type 1.
        const QImage canvas = FaxPageRenderer::rasterizePDFPage(*source, i + 1);
        const QImage expected =
            useType == 0 ? GraphicsAdditions::monochromeImageRepWithThreshold(canvas, 0.70f,
                                                                              Qt::black, Qt::white)
                         : GraphicsAdditions::errorDiffusionRepresentation(canvas);
        // The worker takes a zero-based page index while rasterizePDFPage takes i + 1. Threshold
        // 178 or -1 selects the same binarisation as the expected image, which must match to the
        // pixel.
        const QImage fused = faxPage(*source, i, useType == 0 ? 178 : -1);
        int fusedDifferences = 0;
        const QString fusedFirst = firstDifference(fused, expected, &fusedDifferences);
        QVERIFY2(fusedDifferences == 0, qPrintable(QStringLiteral("fused page %1: %2 pixels, %3")
                                                       .arg(i + 1)
                                                       .arg(fusedDifferences)
                                                       .arg(fusedFirst)));
        // Page i of the written file must also match the expected image exactly, so the G4 coding
        // loses no pixel.
        const QImage written = decoded[i];
        QCOMPARE(written.size(), QSize(kCanvasWidth, kCanvasHeight));
        int differences = 0;
        const QString first = firstDifference(written, expected, &differences);
        QVERIFY2(
            differences == 0,
            qPrintable(
                QStringLiteral("page %1: %2 pixels, %3").arg(i + 1).arg(differences).arg(first)));
    }
}

// At 72 dpi, one pixel of the rendered result is one point. An A4 input maps 4 canvas pixels per
// point back onto itself. For Letter, the factor is (2380/612)/4, about 0.972: x 100 becomes 97.2,
// and y 200 becomes 194.4 plus 144/4 = 36, giving 230.4.
void TestVLPDFGenerator::writtenPagePlacement_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QRectF>("block");   // black, in the input page's points
    QTest::addColumn<QRect>("expected"); // dark pixels of the written page at 72 dpi
    QTest::newRow("A4 page as it is")
        << QSizeF(595, 842) << QRectF(100, 200, 200, 300) << QRect(100, 200, 200, 300);
    QTest::newRow("whole A4 page")
        << QSizeF(595, 842) << QRectF(0, 0, 595, 842) << QRect(0, 0, 595, 842);
    // Fitted at 2380 / 612 pixels a point, 144 pixels down, on a page of 4 pixels a point.
    QTest::newRow("Letter page fitted") << QSizeF(612, 792) << QRectF(100, 200, 200, 300)
                                        << QRect(QPoint(97, 230), QPoint(291, 521));
}

void TestVLPDFGenerator::writtenPagePlacement()
{
    // Where a reader shows the fax image on the written 595 x 842 point page.
    QFETCH(QSizeF, points);
    QFETCH(QRectF, block);
    QFETCH(QRect, expected);
    const QByteArray input = makePdf(
        {points}, [block](QPainter& p, const QSizeF&, int) { p.fillRect(block, Qt::black); });
    const std::unique_ptr<Poppler::Document> result =
        VLPDFGenerator::generatePDFWithData(input, QString(), 0, 2);
    QVERIFY(result);
    QCOMPARE(result->numPages(), 1);
    const QImage page = result->page(0)->renderToImage(72, 72);
    // Every written page is 595 x 842 points, so a 72 dpi rendering has exactly that many pixels.
    QCOMPARE(page.size(), QSize(595, 842));
    const QRect dark = darkBounds(page);
    QVERIFY2(near(dark, expected),
             qPrintable(describe(dark) + QStringLiteral(" vs ") + describe(expected)));
}

void TestVLPDFGenerator::blankPages_data()
{
    using Reason = VLPDFGenerator::BlankReason;
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("timeLimitMs"); // -1: the default
    QTest::addColumn<QList<int>>("blank");
    QTest::addColumn<QList<Reason>>("reasons");
    const QByteArray two = makePdf({QSizeF(595, 842), QSizeF(595, 842)});
    // A time limit of -1 keeps the default, under which both pages are drawn and nothing is
    // reported.
    QTest::newRow("every page drawn") << two << -1 << QList<int>{} << QList<Reason>{};
    // The clock is read between the drawing operations of a page, so no time at all leaves
    // every page.
    QTest::newRow("time limit reached")
        << two << 0 << QList<int>{0, 1} << QList<Reason>{Reason::TimeLimit, Reason::TimeLimit};
    // The counter is captured by reference and editPages runs the edit once per page, in order, so
    // only the second page (index 1) gets the unusable box.
    int page = 0;
    const QByteArray secondUnusable = editPages(two, [&page](QPDFObjectHandle dictionary) {
        if (page++ == 1)
            dictionary.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 14400 0.01]"));
    });
    QTest::newRow("unusable size of page 2")
        << secondUnusable << -1 << QList<int>{1} << QList<Reason>{Reason::UnusableSize};
    // A few hundred bytes that would keep the drawing busy for hours: the page is given up
    // before the image is drawn, the next page is drawn as usual.
    for (const char* kind : {"image", "mask", "inline", "smask"}) {
        // addRow formats the row name with the kind, giving one row per way the huge image is
        // embedded.
        QTest::addRow("image of 2,000,000 x 2,000,000 pixels (%s)", kind)
            << hugeImagePdf(kind) << -1 << QList<int>{0} << QList<Reason>{Reason::UnusableSize};
    }
}

void TestVLPDFGenerator::blankPages()
{
    QFETCH(QByteArray, input);
    QFETCH(int, timeLimitMs);
    QFETCH(QList<int>, blank);
    QFETCH(QList<VLPDFGenerator::BlankReason>, reasons);
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(timeLimitMs));
    LogCapture log;
    // The lists start with values the generator never produces for these inputs. The comparisons,
    // including the empty lists of the first row, then prove that the generator replaces the
    // contents rather than adding to them.
    QList<int> reported{42};
    QList<VLPDFGenerator::BlankReason> reportedReasons{VLPDFGenerator::BlankReason::TimeLimit};
    // The callback writes under a mutex, so the map stays consistent even when render workers hand
    // pages over concurrently.
    QMutex handedMutex;
    QMap<int, bool> handedOver; // page index: whether it came white
    const std::unique_ptr<Poppler::Document> result = VLPDFGenerator::generatePDFWithData(
        input, QString(), 0, 2, nullptr, &reported, &reportedReasons,
        [&](int index, const QImage& faxPage) {
            // A handed-over page counts as white only if it has the full canvas size and no dark
            // pixel. A wrongly sized image counts as not white.
            const bool white = faxPage.size() == QSize(kCanvasWidth, kCanvasHeight) &&
                               darkBounds(faxPage).isNull();
            QMutexLocker lock(&handedMutex);
            handedOver.insert(index, white);
        });
    QVERIFY(result);
    QCOMPARE(reported, blank);
    QCOMPARE(reportedReasons, reasons);
    // Every page of the result must have been handed over. The map is keyed by index, so a page
    // handed over twice still counts once.
    QCOMPARE(handedOver.size(), result->numPages());
    for (int i = 0; i < result->numPages(); ++i) {
        const bool white = darkBounds(result->page(i)->renderToImage(72, 72)).isNull();
        // A written page is white exactly when it was reported blank, and the image handed over
        // for it agrees.
        QCOMPARE(white, blank.contains(i));
        QCOMPARE(handedOver.value(i), white);
    }

    // Off the main thread, as the preview and the send job render, the same pages are reported.
    QList<int> background;
    // A second run on a plain QThread, with error diffusion and only the blank list, must report
    // the same pages; the time limit set above still applies.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        VLPDFGenerator::generatePDFWithData(input, QString(), 1, 2, nullptr, &background);
    }));
    worker->start();
    QVERIFY(worker->wait());
    QCOMPARE(background, blank);
    // The default time limit is restored here as well as by init.
    VLPDFGenerator::setPageTimeLimit(std::chrono::milliseconds(-1));
}

void TestVLPDFGenerator::cancelledRendering()
{
    // Leaving the program while a long document renders: every page not yet drawn gives up
    // at once, so the rendering ends and the render lock is free again.
    const QByteArray input = makePdf(QList<QSizeF>(6, QSizeF(595, 842)), paintMixed);
    // With one render thread, pages are drawn in order, so the cancel after the second handed-over
    // page leaves exactly pages 2 to 5 undrawn.
    VLPDFGenerator::setMaximumRenderThreads(1);
    QList<int> blank;
    QList<VLPDFGenerator::BlankReason> reasons;
    // The counter is atomic because the callback may run on a render thread rather than the test's
    // thread.
    std::atomic<int> handed{0};
    const std::unique_ptr<Poppler::Document> result = VLPDFGenerator::generatePDFWithData(
        input, QString(), 0, 2, nullptr, &blank, &reasons, [&](int, const QImage&) {
            if (++handed == 2)
                VLPDFGenerator::cancelRenderings();
        });
    // The cancellation is switched off again once the rendering has returned.
    VLPDFGenerator::cancelRenderings(false);
    QVERIFY(result);
    QCOMPARE(result->numPages(), 6);
    QCOMPARE(blank, (QList<int>{2, 3, 4, 5}));
    QCOMPARE(reasons,
             QList<VLPDFGenerator::BlankReason>(4, VLPDFGenerator::BlankReason::TimeLimit));
    // tryLock succeeding shows that the cancelled rendering released the render lock. It is
    // unlocked at once, so no later test finds it held.
    QVERIFY(VLPDFGenerator::renderLock().tryLock());
    VLPDFGenerator::renderLock().unlock();
}

// The rows imply thresholds of 0.34, 0.70, 0.84 and 0.99 for indexes 0, 2, 3 and 4, with
// out-of-range 7 and -1 falling back to 0.84. At index 0 the threshold is about 87 of 255: red at
// 77 stays black while magenta at 106 turns white.
void TestVLPDFGenerator::thresholdIndex_data()
{
    QTest::addColumn<qint64>("useType");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QColor>("colour"); // of the whole page
    QTest::addColumn<bool>("white");
    // Gray 180: white above T = 178, black below 214.
    const QColor gray(180, 180, 180);
    QTest::newRow("index 2 (0.70)") << qint64(0) << qint64(2) << gray << true;
    QTest::newRow("index 3 (0.84)") << qint64(0) << qint64(3) << gray << false;
    QTest::newRow("index 7 means 0.84") << qint64(0) << qint64(7) << gray << false;
    QTest::newRow("index -1 means 0.84") << qint64(0) << qint64(-1) << gray << false;
    QTest::newRow("index 0 (0.34)") << qint64(0) << qint64(0) << gray << true;
    QTest::newRow("index 4 (0.99)") << qint64(0) << qint64(4) << gray << false;
    // Coloured text keeps its darkness: blue is gray 29, red 77, magenta 106.
    QTest::newRow("blue, index 4") << qint64(0) << qint64(4) << QColor(Qt::blue) << false;
    QTest::newRow("blue, index 0") << qint64(0) << qint64(0) << QColor(Qt::blue) << false;
    QTest::newRow("red, index 4") << qint64(0) << qint64(4) << QColor(Qt::red) << false;
    QTest::newRow("red, index 0") << qint64(0) << qint64(0) << QColor(Qt::red) << false;
    QTest::newRow("magenta, index 2") << qint64(0) << qint64(2) << QColor(Qt::magenta) << false;
    QTest::newRow("magenta, index 0") << qint64(0) << qint64(0) << QColor(Qt::magenta) << true;
    // Error diffusion keeps the page's mean gray whatever the index: light at 72 dpi.
    QTest::newRow("type 1 ignores index 4") << qint64(1) << qint64(4) << gray << true;
    QTest::newRow("type 1 ignores index -1") << qint64(1) << qint64(-1) << gray << true;
}

// The whole page is filled with one colour, so one probe near its middle shows the outcome. At 72
// dpi each point covers 4 x 4 canvas pixels, so dithered dots average to a gray that isWhite
// judges.
void TestVLPDFGenerator::thresholdIndex()
{
    QFETCH(qint64, useType);
    QFETCH(qint64, index);
    QFETCH(QColor, colour);
    QFETCH(bool, white);
    const QByteArray input =
        makePdf({QSizeF(595, 842)}, [colour](QPainter& p, const QSizeF& size, int) {
            p.fillRect(QRectF(QPointF(0, 0), size), colour);
        });
    const std::unique_ptr<Poppler::Document> result =
        VLPDFGenerator::generatePDFWithData(input, QString(), useType, index);
    QVERIFY(result);
    const QImage page = result->page(0)->renderToImage(72, 72);
    QCOMPARE(isWhite(page, 300, 400), white);
}

// noContext counts the exact "Context not created!" lines expected on standard error. pages of -1
// accepts any count up to the two pages of the good input.
void TestVLPDFGenerator::badInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("pages");     // -1: whatever a reader recovers
    QTest::addColumn<int>("logLines");  // -1: not checked
    QTest::addColumn<int>("noContext"); // "Context not created!" lines on standard error
    const QByteArray good = makePdf({QSizeF(595, 842), QSizeF(595, 842)}, paintMixed);
    // Input that is not a PDF, or empty, still gives a result: zero pages and one log line.
    QTest::newRow("no PDF") << QByteArray("hello, this is not a PDF") << 0 << 1 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 1 << 0;
    QTest::newRow("truncated") << good.left(good.size() / 2) << -1 << -1 << 0;
    QByteArray damaged = good;
    // Overwrites 400 bytes starting a third of the way into the file, so part of the body is
    // garbage while the rest may still be recovered.
    for (qsizetype i = damaged.size() / 3; i < damaged.size() / 3 + 400; ++i)
        damaged[i] = 'x';
    QTest::newRow("damaged") << damaged << -1 << -1 << 0;
    QTest::newRow("encrypted with a password")
        << editPages(
               good, [](QPDFObjectHandle) {},
               [](QPDFWriter& w) {
                   // The document gets a user password, so without it the generator is expected to
                   // read zero pages.
                   w.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true,
                                               qpdf_r3p_full, true);
               })
        << 0 << 1 << 0;
    QTest::newRow("zero page box") << editPages(good, [](QPDFObjectHandle page) {
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 0 0]"));
    }) << 2 << -1 << 0; // the reader puts a default box in its place
    QTest::newRow("absurd page box") << editPages(good, [](QPDFObjectHandle page) {
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 14400 0.01]"));
    }) << 2 << 1 << 2;
    QTest::newRow("tiny page box") << editPages(good, [](QPDFObjectHandle page) {
        page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 0.001 0.001]"));
    }) << 2 << -1 << 0;
}

void TestVLPDFGenerator::badInput()
{
    QFETCH(QByteArray, input);
    QFETCH(int, pages);
    QFETCH(int, logLines);
    QFETCH(int, noContext);
    LogCapture log;
    const std::unique_ptr<Poppler::Document> result =
        VLPDFGenerator::generatePDFWithData(input, QString(), 0, 2);
    QVERIFY(result);
    // Damaged input may lose pages, but it never gives more than the two pages it had.
    if (pages >= 0)
        QCOMPARE(result->numPages(), pages);
    else
        QVERIFY(result->numPages() <= 2);
    if (logLines >= 0)
        QCOMPARE(log.lines().size(), logLines);
    // QStringList(n, text) holds n copies of text, so a count of 0 requires that no error line was
    // printed at all.
    QCOMPARE(log.errorLines(), QStringList(noContext, QStringLiteral("Context not created!")));
    // Whatever box the input pages had, every output page is A4.
    for (int i = 0; i < result->numPages(); ++i)
        QCOMPARE(result->page(i)->pageSizeF(), QSizeF(595, 842));
}

void TestVLPDFGenerator::pageCountRepairKeepsInheritedAttributes_data()
{
    // The root's /Count is wrong in both rows, once too high and once too low, while the tree
    // holds three pages.
    QTest::addColumn<int>("count"); // what the root of the page tree claims
    QTest::newRow("too large") << 5;
    QTest::newRow("too small") << 1;
}

// Three pages, the first two in an inner node of the page tree that gives them a landscape
// size and a rotation; the third takes the root's size. The repair flattens the tree: each
// page keeps what it inherited.
void TestVLPDFGenerator::pageCountRepairKeepsInheritedAttributes()
{
    QFETCH(int, count);
    // Objects are numbered from 1 in list order: 1 is the catalog, 2 the root node and 3 the inner
    // node.
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count " + QByteArray::number(count) +
            " /MediaBox [0 0 595 842] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 842 595] "
        "/Rotate 90 >>"};
    // Each pass adds a page and then its content stream. On the first pass the list has 3 entries,
    // so the page is object 4 and its contents object size + 2 = 5. The pages end up as 4, 6 and
    // 8, matching the Kids arrays.
    for (int page = 0; page < 3; ++page) {
        const QByteArray content = "0 0 0 rg 10 10 100 100 re f";
        // Pages 0 and 1 name the inner node 3 as parent and so inherit its landscape box and
        // rotation. Page 2 hangs from the root and takes the A4 box.
        objects << "<< /Type /Page /Parent " + QByteArray(page < 2 ? "3" : "2") +
                       " 0 R /Contents " + QByteArray::number(objects.size() + 2) + " 0 R >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream";
    }
    const QByteArray miscounted = TestDocuments::pdfFromObjects(objects);

    int pages = 0;
    // pages receives the number of pages actually found, 3, whatever the root claimed.
    const std::optional<QByteArray> repaired =
        PageTreeRepair::withTruePageCount(miscounted, &pages);
    QVERIFY(repaired);
    QCOMPARE(pages, 3);
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*repaired);
    QVERIFY(document);
    QCOMPARE(document->numPages(), 3);
    const QList<Poppler::Page::Orientation> orientations{
        Poppler::Page::Landscape, Poppler::Page::Landscape, Poppler::Page::Portrait};
    const QList<QSizeF> mediaSizes{QSizeF(842, 595), QSizeF(842, 595), QSizeF(595, 842)};
    for (int i = 0; i < 3; ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        QVERIFY(page);
        // The first two pages must show the inner node's Rotate 90 as landscape and the third must
        // stay portrait, so the flattening copied each inherited attribute onto its page.
        QCOMPARE(page->orientation(), orientations[i]);
        // The size as seen, after the page's rotation.
        const QSizeF seen = page->orientation() == Poppler::Page::Portrait
                                ? mediaSizes[i]
                                : mediaSizes[i].transposed();
        QCOMPARE(page->pageSizeF(), seen);
    }
}

void TestVLPDFGenerator::goldenPage()
{
    // The stored page and its stored renderings: a change of look shows here. Regenerate the
    // references with ORMELIND_UPDATE_GOLDEN=1 after an intended change.
    const bool update = qEnvironmentVariableIsSet("ORMELIND_UPDATE_GOLDEN");
    // With the variable set, the golden input is written only when none exists yet, so an existing
    // stored page is kept and only the renderings are regenerated.
    if (update && !QFile::exists(dataPath(QStringLiteral("golden-page.pdf"))))
        writeFile(dataPath(QStringLiteral("golden-page.pdf")),
                  makePdf({QSizeF(595, 842)}, paintMixed));
    const QByteArray input = readFile(dataPath(QStringLiteral("golden-page.pdf")));
    // An empty array means the stored page could not be read.
    QVERIFY(!input.isEmpty());
    const std::unique_ptr<FaxPageRenderer::Source> doc = FaxPageRenderer::Source::open(input);
    QVERIFY(doc);
    const struct
    {
        const char* name;
        int threshold;
    } looks[] = {{"golden-page-text.png", 178}, {"golden-page-mixed.png", -1}};
    for (const auto& look : looks) {
        const QImage actual = faxPage(*doc, 0, look.threshold);
        const QString reference = dataPath(QString::fromLatin1(look.name));
        // When updating, the fresh rendering is saved and then read back below, so the comparison
        // still checks that the PNG round trip keeps every pixel.
        if (update)
            QVERIFY(actual.save(reference));
        const QImage expected(reference);
        QCOMPARE(expected.size(), actual.size());
        int differences = 0;
        // Only the black-or-white side of each pixel is compared, so the PNG's stored colour
        // format does not matter.
        const QString first = firstDifference(actual, expected, &differences);
        QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, %3")
                                                  .arg(QString::fromLatin1(look.name))
                                                  .arg(differences)
                                                  .arg(first)));
    }
}

void TestVLPDFGenerator::backgroundRendering()
{
    // The preview and the send job render on threads of their own, possibly at the same time:
    // the renderings take turns, each writes and reads back its own file.
    const QByteArray two = makePdf({QSizeF(595, 842), QSizeF(612, 792)});
    const QByteArray three = makePdf({QSizeF(595, 842), QSizeF(612, 792), QSizeF(100, 100)});
    QMutex orderMutex;
    QList<int> pageOrder; // which rendering handed over each page, in the order handed
    // Both fields start at -1, which stays as the result when no document comes back or the
    // written bytes cannot be read.
    struct Rendering
    {
        int pageCount = -1;
        int writtenPages = -1;
    };
    Rendering results[2];
    const QByteArray* inputs[2] = {&two, &three};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int r = 0; r < 2; ++r) {
        // r is captured by value, so each thread keeps its own rendering number even though the
        // loop variable moves on. Rendering r also uses useType r.
        workers.emplace_back(QThread::create([&, r] {
            QByteArray written;
            const std::unique_ptr<Poppler::Document> document = VLPDFGenerator::generatePDFWithData(
                *inputs[r], QString(), r, 2, &written, nullptr, nullptr, [&](int, const QImage&) {
                    QMutexLocker lock(&orderMutex);
                    pageOrder.append(r);
                });
            results[r].pageCount = document ? document->numPages() : -1;
            const std::unique_ptr<Poppler::Document> reread =
                Poppler::Document::loadFromData(written);
            results[r].writtenPages = reread ? reread->numPages() : -1;
        }));
        workers.back()->start();
    }
    // Both threads are waited for before the results are read, because they write into results and
    // pageOrder.
    for (const std::unique_ptr<QThread>& worker : workers)
        QVERIFY(worker->wait());
    QCOMPARE(results[0].pageCount, 2);
    QCOMPARE(results[0].writtenPages, 2);
    QCOMPARE(results[1].pageCount, 3);
    QCOMPARE(results[1].writtenPages, 3);
    // One rendering's pages all come before the other's: they never overlap.
    QCOMPARE(pageOrder.size(), 5);
    // Two pages of one rendering followed by three of the other, in either order, shows that the
    // renderings took turns and did not interleave.
    QVERIFY2(pageOrder == (QList<int>{0, 0, 1, 1, 1}) || pageOrder == (QList<int>{1, 1, 1, 0, 0}),
             qPrintable(QDebug::toString(pageOrder)));
    // Once both are done, the lock is free again.
    QVERIFY(VLPDFGenerator::renderLock().tryLock());
    VLPDFGenerator::renderLock().unlock();
}

void TestVLPDFGenerator::join_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("forReport");
    QTest::addColumn<QList<QSizeF>>("expected");
    QTest::addColumn<QList<QRect>>("content"); // report rows: dark bounds at 72 dpi per page
    // The report page size is fractional, which is why the sizes are compared to within 0.01.
    const QSizeF a4(595, 842), letter(612, 792), report(595.2, 841.8);
    QTest::newRow("two files in order") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                        << false << QList<QSizeF>{a4, a4, letter} << QList<QRect>{};
    QTest::newRow("unreadable file adds nothing")
        << QStringList{QStringLiteral("a"), QStringLiteral("broken"), QStringLiteral("missing")}
        << false << QList<QSizeF>{a4, a4} << QList<QRect>{};
    QTest::newRow("destination among the sources")
        << QStringList{QStringLiteral("dest"), QStringLiteral("b")} << false
        << QList<QSizeF>{a4, letter} << QList<QRect>{};
    QTest::newRow("rotation kept") << QStringList{QStringLiteral("rotated")} << false
                                   << QList<QSizeF>{QSizeF(842, 595)} << QList<QRect>{};
    // Report pages: A4 scaled down a little, a small page kept at its size and centred, a
    // turned page shown upright and scaled to the width.
    QTest::newRow("report") << QStringList{QStringLiteral("a"), QStringLiteral("small"),
                                           QStringLiteral("rotated")}
                            << true << QList<QSizeF>{report, report, report, report}
                            << QList<QRect>{QRect(0, 0, 595, 842), QRect(0, 0, 595, 842),
                                            QRect(248, 371, 100, 100), QRect(0, 210, 595, 421)};
}

void TestVLPDFGenerator::join()
{
    QFETCH(QStringList, files);
    QFETCH(bool, forReport);
    QFETCH(QList<QSizeF>, expected);
    QFETCH(QList<QRect>, content);
    // init emptied the support folder, so each row writes its fixtures afresh.
    const QString dir = m_support + QStringLiteral("/in");
    QDir().mkpath(dir);
    const QString destination = dir + QStringLiteral("/dest.pdf");
    writeFile(dir + QStringLiteral("/a.pdf"), makePdf({QSizeF(595, 842), QSizeF(595, 842)}));
    writeFile(dir + QStringLiteral("/b.pdf"), makePdf({QSizeF(612, 792)}));
    writeFile(dir + QStringLiteral("/small.pdf"), makePdf({QSizeF(100, 100)}));
    writeFile(dir + QStringLiteral("/broken.pdf"), QByteArray("%PDF-1.4 nothing here"));
    writeFile(dir + QStringLiteral("/rotated.pdf"),
              editPages(makePdf({QSizeF(595, 842)}), [](QPDFObjectHandle page) {
                  page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
              }));
    // The destination already holds one A4 page, which the destination row expects to see joined
    // in.
    writeFile(destination, makePdf({QSizeF(595, 842)}));
    QList<QUrl> urls;
    for (const QString& name : files)
        urls.append(QUrl::fromLocalFile(dir + QLatin1Char('/') + name + QStringLiteral(".pdf")));

    // The last argument selects report pages: every page fitted onto a 595.2 x 841.8 page, instead
    // of kept as it was.
    VLPDFGenerator::combinePDFURLs(urls, QUrl::fromLocalFile(destination), forReport);

    const QList<QSizeF> sizes = pageSizes(destination);
    QCOMPARE(sizes.size(), expected.size());
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY2(std::abs(sizes[i].width() - expected[i].width()) < 0.01 &&
                     std::abs(sizes[i].height() - expected[i].height()) < 0.01,
                 qPrintable(QStringLiteral("page %1: %2 x %3")
                                .arg(i + 1)
                                .arg(sizes[i].width())
                                .arg(sizes[i].height())));
    }
    // After a successful join, the scratch file "_merge.pdf" must not be left behind.
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxMerge()));
    if (!content.isEmpty()) {
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(destination);
        for (int i = 0; i < content.size(); ++i) {
            // Each report page's dark content must lie where the row says, to within two pixels.
            const QRect dark = darkBounds(doc->page(i)->renderToImage(72, 72));
            QVERIFY2(near(dark, content[i], 2),
                     qPrintable(QStringLiteral("page %1: ").arg(i + 1) + describe(dark)));
        }
    }
}

void TestVLPDFGenerator::joinWithBookmark_data()
{
    QTest::addColumn<QString>("bookmark");  // none, resolves, gone
    QTest::addColumn<bool>("folderExists"); // the destination's folder
    QTest::addColumn<QString>("logPrefix"); // of the one log line, empty for none
    // "resolves" stores a bookmark for the reports folder; "gone" stores one for a folder that is
    // deleted afterwards.
    QTest::newRow("bookmark resolves: destination replaced") << "resolves" << true << QString();
    QTest::newRow("bookmark gone: nothing changes") << "gone" << true << QString();
    QTest::newRow("no bookmark, failed move") << "none" << false << "Error: ";
    QTest::newRow("bookmark resolves, failed move") << "resolves" << false << "Error Move File: ";
    QTest::newRow("bookmark gone, no move tried") << "gone" << false << QString();
}

void TestVLPDFGenerator::joinWithBookmark()
{
    QFETCH(QString, bookmark);
    QFETCH(bool, folderExists);
    QFETCH(QString, logPrefix);
    const QString reports = m_support + QStringLiteral("/reports");
    const QString gone = m_support + QStringLiteral("/gone");
    QDir().mkpath(reports);
    QDir().mkpath(gone);
    // The bookmark is made while its folder exists; removing the gone folder afterwards leaves a
    // bookmark that no longer resolves.
    if (bookmark != QLatin1String("none"))
        OBUserDefaults::userDefaults().setObject(
            SecurityScopedBookmark::bookmarkDataForFolder(
                bookmark == QLatin1String("resolves") ? reports : gone),
            QStringLiteral("faxReportSavePathData"));
    QDir(gone).removeRecursively();

    // Without folderExists, the destination lies in a subfolder that is never created, so moving
    // the joined file there fails.
    const QString report =
        reports + (folderExists ? QStringLiteral("/fax.pdf") : QStringLiteral("/missing/fax.pdf"));
    if (folderExists)
        writeFile(report, makePdf({QSizeF(100, 100)}));
    const QByteArray before = readFile(report);
    // The report has two A4 pages and the working document one Letter page, so a successful join
    // has three pages.
    VLFaxFileManager::writeReportFileForData(makePdf({QSizeF(595, 842), QSizeF(595, 842)}));
    VLFaxFileManager::writeOriginaleFileForData(makePdf({QSizeF(612, 792)}));

    LogCapture log;
    VLPDFGenerator::combinePDFURLs({QUrl::fromLocalFile(VLFaxFileManager::filePathForReport()),
                                    QUrl::fromLocalFile(VLFaxFileManager::filePathForOriginale())},
                                   QUrl::fromLocalFile(report), true);
    if (logPrefix.isEmpty()) {
        // A successful join, or one stopped by a bookmark that no longer resolves, must log
        // nothing. The failing rows log exactly one line, starting with the prefix given for the
        // row.
        QCOMPARE(log.lines(), QStringList());
    } else {
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(logPrefix), qPrintable(log.lines().first()));
    }
    // Only a usable destination folder, with a bookmark that resolves or no bookmark at all, ends
    // with the three joined pages in place.
    if (bookmark != QLatin1String("gone") && folderExists) {
        QCOMPARE(pageSizes(report).size(), 3);
        QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxMerge()));
        return;
    }
    // Stopped or failed: the destination is as it was and the result waits in "_merge.pdf".
    QCOMPARE(readFile(report), before);
    QCOMPARE(pageSizes(VLFaxFileManager::filePathForFaxMerge()).size(), 3);
    if (bookmark == QLatin1String("gone") && folderExists) {
        // The working document is a destination like any other.
        const QByteArray working = readFile(VLFaxFileManager::filePathForOriginale());
        // With the stored bookmark gone, a join into the working document is expected to leave its
        // bytes unchanged, just as the report destination was left.
        VLPDFGenerator::combinePDFURLs(
            {VLFaxFileManager::fileURLForOriginale(), VLFaxFileManager::fileURLForOriginale()},
            VLFaxFileManager::fileURLForOriginale(), false);
        QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), working);
    }
}

void TestVLPDFGenerator::joinKeepsDestinationWhenNothingReadable()
{
    // The only source is a damaged cover, so nothing readable can be joined.
    VLFaxFileManager::writeFaxCoverFileForData("%PDF-1.4 damaged");
    const QByteArray working = makePdf({QSizeF(595, 842), QSizeF(612, 792)});
    VLFaxFileManager::writeOriginaleFileForData(working);
    LogCapture log;
    VLPDFGenerator::combinePDFURLs({VLFaxFileManager::fileURLForFaxCover()},
                                   VLFaxFileManager::fileURLForOriginale(), false);
    // The destination keeps its exact bytes, and at least one line is logged for the failed join.
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), working);
    QVERIFY(!log.lines().isEmpty());
}

// A report's join on a worker goes through a scratch file of its own: a join of the working
// document at the same time ("_merge.pdf") is neither read nor moved away by it.
void TestVLPDFGenerator::joinThroughScratchFileOfItsOwn()
{
    // _merge.pdf is filled beforehand with a one-page 200 x 200 document that stands for a join of
    // the working document running at the same time.
    const QString merge = VLFaxFileManager::filePathForFaxMerge();
    const QByteArray meanwhile = makePdf({QSizeF(200, 200)});
    writeFile(merge, meanwhile);
    VLFaxFileManager::writeOriginaleFileForData(makePdf({QSizeF(595, 842), QSizeF(612, 792)}));
    const QString report = m_support + QStringLiteral("/report.pdf");
    const QString scratch = VLFaxFileManager::filePathForReportJoin();
    QVERIFY(scratch != merge);
    // The scratch path is passed explicitly. The join must report WriteFailure::None, write both
    // pages of the working document into the report, leave _merge.pdf byte for byte as it was and
    // remove its own scratch file.
    QCOMPARE(VLPDFGenerator::combinePDFURLs({VLFaxFileManager::fileURLForOriginale()},
                                            QUrl::fromLocalFile(report), true, scratch),
             VLFaxFileManager::WriteFailure::None);
    QCOMPARE(pageSizes(report).size(), 2);
    QCOMPARE(readFile(merge), meanwhile);
    QVERIFY(!QFile::exists(scratch));
}

void TestVLPDFGenerator::coverSheet_data()
{
    QTest::addColumn<bool>("hasExistingCoverSheet");
    QTest::addColumn<bool>("coverReadable");
    QTest::addColumn<QList<QSizeF>>("expected");
    // The cover file has a 300 x 300 and a 400 x 400 page, but only the 300 x 300 page appears in
    // the expected lists: only the cover's first page is used. The working document starts with a
    // 200 x 200 page, the old cover.
    const QSizeF newCover(300, 300), oldCover(200, 200), a4(595, 842), letter(612, 792);
    // With an existing cover sheet, the working document's first page is replaced. Without one,
    // the new cover is put in front of everything.
    QTest::newRow("replaces the old cover") << true << true << QList<QSizeF>{newCover, a4, letter};
    QTest::newRow("cover in front")
        << false << true << QList<QSizeF>{newCover, oldCover, a4, letter};
    QTest::newRow("unreadable cover adds nothing")
        << false << false << QList<QSizeF>{oldCover, a4, letter};
}

void TestVLPDFGenerator::coverSheet()
{
    QFETCH(bool, hasExistingCoverSheet);
    QFETCH(bool, coverReadable);
    QFETCH(QList<QSizeF>, expected);
    VLFaxFileManager::writeFaxCoverFileForData(
        coverReadable ? makePdf({QSizeF(300, 300), QSizeF(400, 400)}) : QByteArray("garbage"));
    VLFaxFileManager::writeOriginaleFileForData(
        makePdf({QSizeF(200, 200), QSizeF(595, 842), QSizeF(612, 792)}));
    // A report-folder bookmark that does not resolve plays no part here.
    OBUserDefaults::userDefaults().setObject(
        SecurityScopedBookmark::bookmarkDataForFolder(m_support + QStringLiteral("/nowhere")),
        QStringLiteral("faxReportSavePathData"));

    // The source and the destination are the same working file, so the result replaces the
    // document that was read.
    VLPDFGenerator::combineCoverSheet(
        VLFaxFileManager::fileURLForFaxCover(), VLFaxFileManager::fileURLForOriginale(),
        VLFaxFileManager::fileURLForOriginale(), hasExistingCoverSheet);
    QCOMPARE(pageSizes(VLFaxFileManager::filePathForOriginale()), expected);

    // An unreadable document is never replaced by the cover alone.
    const QByteArray damaged("%PDF-1.4 damaged working document");
    // The damaged document cannot be read, so it must keep its exact bytes whether the cover is
    // readable or not.
    VLFaxFileManager::writeOriginaleFileForData(damaged);
    VLPDFGenerator::combineCoverSheet(
        VLFaxFileManager::fileURLForFaxCover(), VLFaxFileManager::fileURLForOriginale(),
        VLFaxFileManager::fileURLForOriginale(), hasExistingCoverSheet);
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()), damaged);
}

void TestVLPDFGenerator::removePage_data()
{
    QTest::addColumn<QList<QSizeF>>("pages");
    QTest::addColumn<qint64>("remove");
    QTest::addColumn<QList<QSizeF>>("expected");
    QTest::addColumn<bool>("untouched");
    const QSizeF p1(200, 200), p2(300, 300), p3(400, 400);
    // Page numbers count from 1, so removing page 2 of three drops the 300 x 300 page.
    QTest::newRow("page 2 of 3") << QList<QSizeF>{p1, p2, p3} << qint64(2) << QList<QSizeF>{p1, p3}
                                 << false;
    // The only page of a document is not removed; the file keeps its exact bytes.
    QTest::newRow("page 1 of 1") << QList<QSizeF>{p1} << qint64(1) << QList<QSizeF>{p1} << true;
    // An out-of-range number, 4 of 3 or 0, removes nothing but still rewrites the file: the page
    // sizes are the same while the bytes differ.
    QTest::newRow("page 4 of 3 rewrites all")
        << QList<QSizeF>{p1, p2, p3} << qint64(4) << QList<QSizeF>{p1, p2, p3} << false;
    QTest::newRow("page 0 of 2 rewrites all")
        << QList<QSizeF>{p1, p2} << qint64(0) << QList<QSizeF>{p1, p2} << false;
}

void TestVLPDFGenerator::removePage()
{
    QFETCH(QList<QSizeF>, pages);
    QFETCH(qint64, remove);
    QFETCH(QList<QSizeF>, expected);
    QFETCH(bool, untouched);
    const QByteArray before = makePdf(pages);
    VLFaxFileManager::writeOriginaleFileForData(before);
    VLPDFGenerator::removePage(remove, VLFaxFileManager::fileURLForOriginale(),
                               VLFaxFileManager::fileURLForOriginale());
    QCOMPARE(pageSizes(VLFaxFileManager::filePathForOriginale()), expected);
    // untouched compares the exact bytes, not only the page sizes.
    QCOMPARE(readFile(VLFaxFileManager::filePathForOriginale()) == before, untouched);
    // Removing a page must not leave the scratch file behind.
    QVERIFY(!QFile::exists(VLFaxFileManager::filePathForFaxMerge()));
}

void TestVLPDFGenerator::pageHeader_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QVariant>("faxID");
    QTest::addColumn<QVariant>("faxHeader");
    QTest::addColumn<QString>("tail");
    // The tail is four spaces, the fax ID, five spaces and the header text. With neither value,
    // nine spaces remain. The header's "%1" appears literally, so the text is placed without any
    // substitution.
    QTest::newRow("id only") << "C" << QVariant(QStringLiteral("X")) << QVariant()
                             << QStringLiteral("    X     ");
    QTest::newRow("both") << "C" << QVariant(QStringLiteral("+49 30 1234"))
                          << QVariant(QStringLiteral("Firma %1"))
                          << QStringLiteral("    +49 30 1234     Firma %1");
    QTest::newRow("empty texts") << "C" << QVariant(QString()) << QVariant(QString())
                                 << QStringLiteral("         ");
    QTest::newRow("neither") << "C" << QVariant() << QVariant() << QStringLiteral("         ");
    // Long formats that name the weekday first, last and without a separator.
    QTest::newRow("en_US") << "en_US" << QVariant() << QVariant() << QStringLiteral("         ");
    QTest::newRow("de_DE") << "de_DE" << QVariant() << QVariant() << QStringLiteral("         ");
    QTest::newRow("ja_JP") << "ja_JP" << QVariant() << QVariant() << QStringLiteral("         ");
}

void TestVLPDFGenerator::pageHeader()
{
    QFETCH(QString, locale);
    QFETCH(QVariant, faxID);
    QFETCH(QVariant, faxHeader);
    QFETCH(QString, tail);
    // Both keys are cleared first, because init does not remove them and values from an earlier
    // row would otherwise remain.
    UserDefaults& defaults = OBUserDefaults::userDefaults();
    defaults.removeObjectForKey(QStringLiteral("faxID"));
    defaults.removeObjectForKey(QStringLiteral("faxHeader"));
    if (faxID.isValid())
        defaults.setObject(faxID, QStringLiteral("faxID"));
    if (faxHeader.isValid())
        defaults.setObject(faxHeader, QStringLiteral("faxHeader"));
    // The default-constructed QLocale captures the current default, which is restored right after
    // the call so that later rows and tests use the previous locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const QString header = VLFaxHelper::pageHeader();
    QLocale::setDefault(previous);
    QVERIFY2(header.endsWith(tail), qPrintable(header));
    // What precedes the tail is the date and time. It must contain the current year and have no
    // space at either end, whatever the locale's long format looks like.
    const QString dateTime = header.left(header.size() - tail.size());
    QVERIFY2(dateTime.contains(QString::number(QDate::currentDate().year())), qPrintable(dateTime));
    QVERIFY(!dateTime.startsWith(QLatin1Char(' ')));
    QVERIFY(!dateTime.endsWith(QLatin1Char(' ')));
    // The medium date style: no weekday.
    const QString weekday =
        QLocale(locale).dayName(QDate::currentDate().dayOfWeek(), QLocale::LongFormat);
    QVERIFY2(!dateTime.contains(weekday), qPrintable(dateTime));
}
