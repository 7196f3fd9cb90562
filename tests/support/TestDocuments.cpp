/*
 * Builds small test documents in memory. makePdf() draws real pages with QPdfWriter into a byte
 * buffer. pdfFromObjects() assembles raw object bodies into a PDF with a cross-reference table and
 * trailer. The private handWrittenPdf() lays a fixed two-page tree over it, and hugeImagePdf()
 * uses that tree to place an image whose declared size far exceeds its one data byte.
 */
#include "support/TestDocuments.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace TestDocuments {

// The page number is ignored; every page is filled the same way.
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
    // At 72 dpi one painter unit is one point, so `sizes` and the drawing coordinates share a
    // unit.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first size must be set before the painter opens the writer; `sizes` must therefore hold
    // at least one entry.
    writer.setPageSize(QPageSize(sizes.first(), QPageSize::Point));
    QPainter painter(&writer);
    for (int i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            // The size is set before newPage() so the new page takes it; pages after the first can
            // differ, for example 595x842 followed by 842x595.
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point));
            writer.newPage();
        }
        paint(painter, sizes[i], i);
    }
    // Ending the painter finishes the PDF into `bytes` before the buffer and writer go out of
    // scope.
    painter.end();
    return bytes;
}

QByteArray pdfFromObjects(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's "N 0
        // obj" line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free-list head, so three objects give "0 4".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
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

namespace {

// A PDF written by hand whose page 1 draws `content` with `resources`, and whose page 2 is a
// plain black square; extra objects from number 6 on. Hostile documents are this small.
QByteArray handWrittenPdf(const QByteArray& content, const QByteArray& resources,
                          const QList<QByteArray>& extraObjects = {})
{
    // The numbering is: 1 catalog, 2 page tree, 3 first page, 4 its content, 5 second page, 6 the
    // square's content. The entries of `extraObjects` become 7, 8 and so on.
    const QByteArray square = "0 0 0 rg 100 100 200 200 re f";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + resources +
            " /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R >>",
        "<< /Length " + QByteArray::number(square.size()) + " >>\nstream\n" + square +
            "\nendstream",
    };
    objects += extraObjects;
    return TestDocuments::pdfFromObjects(objects);
}

} // namespace

QByteArray TestDocuments::hugeImagePdf(const QByteArray& kind)
{
    const QByteArray huge = "/Width 2000000 /Height 2000000";
    const QByteArray draw = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    const QByteArray xobject = "<< /XObject << /Im0 7 0 R >> >>";
    // The inline image lives inside the content stream, so the page needs no XObject resources.
    if (kind == "inline")
        return handWrittenPdf("q 595 0 0 842 0 0 cm BI /W 2000000 /H 2000000 /CS /G /BPC 8 "
                              "ID x EI Q",
                              "<< >>");
    QByteArray image = "<< /Type /XObject /Subtype /Image " + huge;
    QList<QByteArray> extra;
    // Each variant has a one-byte stream ("x", /Length 1) against the declared pixel count.
    if (kind == "mask") {
        // An image mask carries no colour space or bit depth.
        image += " /ImageMask true /Length 1 >>\nstream\nx\nendstream";
    } else if (kind == "smask") {
        // Here the drawn image is 10x10, and only its soft mask, object 8, declares the huge size.
        image = "<< /Type /XObject /Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /SMask 8 0 R /Length 1 >>\nstream\nx\nendstream";
        extra.append("<< /Type /XObject /Subtype /Image " + huge +
                     " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\nx"
                     "\nendstream");
    } else {
        image += " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\nx"
                 "\nendstream";
    }
    // The image becomes object 7, the /Im0 named in the resources; for "smask" the mask follows as
    // object 8.
    return handWrittenPdf(draw, xobject, QList<QByteArray>{image} + extra);
}
