/*
 * Gathers rendered fax pages and turns the in-order run of them into a PDF. addPage codes each
 * one-bit page to CCITT Group 4 before taking the lock, then under the mutex files it by index and
 * moves m_inOrder past every page that has arrived. document takes the coded pages of that run
 * under the lock and builds the PDF after releasing it. documentOfPages writes the catalog, the
 * page tree, one content stream shared by all pages, then a page object and an image object per
 * page, and ends with the cross-reference table and trailer.
 */
#include "core/render/FaxPreviewPages.h"

#include "core/render/FaxG4Encoder.h"
#include "core/render/FaxPageRenderer.h"

#include <QImage>
#include <QMutexLocker>

#include <vector>

namespace {

// The image's bits with 1 for black, as the coder takes them.
QByteArray codedPage(const QImage& page)
{
    // Anything but a one-bit image gives an empty array, which the PDF later shows as a white
    // page.
    if (page.isNull() || page.format() != QImage::Format_Mono)
        return {};
    const int width = page.width();
    const int height = page.height();
    const auto bytesPerLine = size_t(page.bytesPerLine());
    // Index 1 is white unless the colour table says otherwise.
    const bool whiteIsOne = page.colorCount() < 2 || qGray(page.color(1)) > qGray(page.color(0));
    std::vector<std::uint8_t> bits(bytesPerLine * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* in = page.constScanLine(y);
        std::uint8_t* out = bits.data() + size_t(y) * bytesPerLine;
        // Inverting whole bytes turns a white-is-1 line into the black-is-1 layout; the image's
        // own stride goes to the coder together with its width.
        for (size_t i = 0; i < bytesPerLine; ++i)
            out[i] = whiteIsOne ? std::uint8_t(~in[i]) : in[i];
    }
    return encodeFaxGroup4(bits.data(), width, height, int(bytesPerLine));
}

} // namespace

// Example: pages arriving as 2, 0, 1 leave m_inOrder at 0 (false), then 1 (true), then 3 (true),
// because the loop walks past page 2 once page 1 fills the gap. A repeated index replaces the
// stored coding but cannot grow the run.
bool FaxPreviewPages::addPage(int index, const QImage& page)
{
    if (index < 0)
        return false;
    // A page that could not be coded is shown white rather than holding up the pages after it.
    const QByteArray coded = codedPage(page);
    // The coding above runs outside the lock, so workers contend only for this short bookkeeping.
    QMutexLocker lock(&m_mutex);
    if (m_pages.size() <= index) {
        m_pages.resize(index + 1);
        m_arrived.resize(size_t(index) + 1, false);
    }
    m_pages[index] = coded;
    m_arrived[size_t(index)] = true;
    const int before = m_inOrder;
    while (size_t(m_inOrder) < m_arrived.size() && m_arrived[size_t(m_inOrder)])
        ++m_inOrder;
    return m_inOrder > before;
}

int FaxPreviewPages::pagesInOrder() const
{
    QMutexLocker lock(&m_mutex);
    return m_inOrder;
}

QByteArray FaxPreviewPages::document(int* pageCount) const
{
    QList<QByteArray> pages;
    {
        QMutexLocker lock(&m_mutex);
        pages = m_pages.mid(0, m_inOrder);
    }
    if (pageCount)
        *pageCount = int(pages.size());
    return documentOfPages(pages);
}

QByteArray FaxPreviewPages::documentOfPages(const QList<QByteArray>& group4Pages)
{
    using FaxPageRenderer::kCanvasHeight;
    using FaxPageRenderer::kCanvasWidth;
    // A size guess of 1024 bytes for the fixed objects plus each coding and 512 bytes per page,
    // reserved so the appends rarely regrow the array.
    qsizetype total = 1024;
    for (const QByteArray& page : group4Pages)
        total += page.size() + 512;
    QByteArray pdf;
    pdf.reserve(total);
    QList<qsizetype> offsets; // of objects 1, 2, ...
    // Records where object `number` starts before its header is written, so offsets[n - 1] belongs
    // to object n; objects must therefore be begun in number order for the cross-reference table
    // to be right.
    const auto begin = [&](int number) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(number) + " 0 obj\n";
    };

    pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    const auto count = int(group4Pages.size());
    begin(1);
    pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    pdf += "<< /Type /Pages /Count " + QByteArray::number(count) + " /Kids [";
    for (int i = 0; i < count; ++i)
        pdf += ' ' + QByteArray::number(4 + 2 * i) + " 0 R";
    pdf += " ] >>\nendobj\n";
    const QByteArray content = "q 595 0 0 842 0 0 cm /Im0 Do Q\n";
    begin(3);
    pdf += "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "endstream\nendobj\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray& coded = group4Pages.at(i);
        // Page i is object 4 + 2i and its image 5 + 2i, matching the Kids list; with 2 pages the
        // objects run from 1 to 7.
        begin(4 + 2 * i);
        pdf += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << "
               "/Im0 " +
               QByteArray::number(5 + 2 * i) + " 0 R >> >> /Contents 3 0 R >>\nendobj\n";
        begin(5 + 2 * i);
        if (coded.isEmpty()) {
            // A white page: one white pixel stretched over it.
            const QByteArray white("\xFF", 1);
            pdf += "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                   "/BitsPerComponent 1 /Length 1 >>\nstream\n" +
                   white + "\nendstream\nendobj\n";
            continue;
        }
        // Rows and Columns are fixed at the canvas size, so every non-empty coding must be of a
        // 2380 x 3368 page; BlackIs1 false makes decoded black come out as 0, which DeviceGray
        // draws black.
        pdf += "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(kCanvasWidth) +
               " /Height " + QByteArray::number(kCanvasHeight) +
               " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
               "/DecodeParms << /K -1 /Columns " +
               QByteArray::number(kCanvasWidth) + " /Rows " + QByteArray::number(kCanvasHeight) +
               " /BlackIs1 false >> /Length " + QByteArray::number(coded.size()) + " >>\nstream\n";
        pdf += coded; // appended on its own, not copied into a temporary first
        pdf += "\nendstream\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free head; each entry that follows is a 10-digit offset, generation 0 and the
    // in-use flag. With 2 pages, 7 offsets give 8 entries and /Size 8.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
