/*
 * Each setPage call appends one page's coded bytes to the end of a temporary spool file and
 * records their offset and length in that page's slot. Once every page is set, write builds a qpdf
 * document with one image stream per page and hands it to QpdfSupport::write. While qpdf writes,
 * Provider reads each stream's bytes back from the spool. Spool access is guarded by m_mutex, so
 * pages may be set from several threads, but all of them must be set before write is called.
 */
#include "core/render/FaxDocumentWriter.h"

#include "core/render/FaxG4Encoder.h"
#include "core/render/FaxPageRenderer.h"
#include "core/render/QpdfSupport.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QMutexLocker>

#include <stdexcept>
#include <vector>

using FaxPageRenderer::kCanvasHeight;
using FaxPageRenderer::kCanvasWidth;

// Hands qpdf each page's coded data from the spool file while it writes.
class FaxDocumentWriter::Provider : public QPDFObjectHandle::StreamDataProvider
{
public:
    explicit Provider(FaxDocumentWriter& owner) : m_owner(owner) {}

    // Keyed by the image stream's object id, which is the id qpdf passes back to
    // provideStreamData.
    void addStream(QPDFObjGen stream, int pageIndex) { m_pages[stream] = pageIndex; }

    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override
    {
        const auto it = m_pages.find(og);
        if (it == m_pages.end())
            throw std::runtime_error("unknown fax page stream");
        const Slot slot = m_owner.m_slots[size_t(it->second)];
        QByteArray data;
        {
            // The seek and the read must happen as one step, since setPage seeks the same file to
            // its end under this lock.
            QMutexLocker lock(&m_owner.m_mutex);
            if (!m_owner.m_spool.seek(slot.offset))
                throw std::runtime_error("fax page spool cannot be read");
            data = m_owner.m_spool.read(slot.length);
        }
        // A short read means the spool no longer holds the recorded bytes; the provider interface
        // returns nothing, so the problem is reported by throwing.
        if (data.size() != slot.length)
            throw std::runtime_error("fax page spool is short");
        pipeline->write(reinterpret_cast<const unsigned char*>(data.constData()),
                        size_t(data.size()));
        pipeline->finish();
    }

private:
    FaxDocumentWriter& m_owner;
    std::map<QPDFObjGen, int> m_pages;
};

// QTemporaryFile replaces the XXXXXX with unique characters. A negative pageCount gives zero
// slots, and every slot starts at offset -1, which marks it as unset.
FaxDocumentWriter::FaxDocumentWriter(int pageCount)
    : m_spool(QDir::tempPath() + QStringLiteral("/ormelind-fax-XXXXXX.spool")),
      m_slots(size_t(std::max(pageCount, 0)))
{
    // When the spool cannot be opened, write refuses to run.
    m_valid = m_spool.open();
}

FaxDocumentWriter::~FaxDocumentWriter() = default;

bool FaxDocumentWriter::isValid() const
{
    return m_valid;
}

bool FaxDocumentWriter::setPage(int index, const QByteArray& group4)
{
    // Empty data is refused, so a slot that is set always has a nonzero length.
    if (index < 0 || size_t(index) >= m_slots.size() || group4.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    // Data is always appended. A page set twice points at its new bytes, and the earlier bytes
    // stay in the spool.
    const qint64 offset = m_spool.size();
    if (!m_spool.seek(offset) || m_spool.write(group4) != group4.size())
        return false;
    m_slots[size_t(index)] = {offset, group4.size()};
    return true;
}

QByteArray FaxDocumentWriter::blankPage()
{
    // Initialised once, under C++'s thread-safe rules for local statics. All-zero bits are white,
    // because a 1 bit is black.
    static const QByteArray page = [] {
        std::vector<std::uint8_t> bits(FaxPageRenderer::kFaxPageBytes, 0);
        return encodeFaxGroup4(bits.data(), kCanvasWidth, kCanvasHeight,
                               FaxPageRenderer::kFaxBytesPerLine);
    }();
    return page;
}

bool FaxDocumentWriter::write(const QString& path, QString* error)
{
    for (const Slot& slot : m_slots) {
        // An offset of -1 means setPage never succeeded for that index.
        if (slot.offset < 0) {
            if (error)
                *error = QStringLiteral("A page of the rendering is missing.");
            return false;
        }
    }
    // Flushing first pushes any buffered page data into the file and surfaces a write error before
    // any PDF is built.
    if (!m_valid || !m_spool.flush()) {
        if (error)
            *error = m_spool.errorString();
        return false;
    }
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        auto provider = std::make_shared<Provider>(*this);
        // One content stream is shared by every page. It scales the unit image square to 595 x 842
        // points and draws /Im0, which each page's own resources map to that page's image.
        const QPDFObjectHandle content =
            QPDFObjectHandle::newStream(&pdf, "q 595 0 0 842 0 0 cm /Im0 Do Q\n");
        for (size_t i = 0; i < m_slots.size(); ++i) {
            QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
            QPDFObjectHandle dict = image.getDict();
            dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(kCanvasWidth));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(kCanvasHeight));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
            QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
            // A /K of -1 selects pure Group 4 coding. Columns and Rows give the canvas size,
            // matching what encodeFaxGroup4 produces.
            parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
            parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(kCanvasWidth));
            parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(kCanvasHeight));
            parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(false));
            // No data is copied at this point. The provider supplies it during writing, looked up
            // by the object id registered on the next line.
            image.replaceStreamData(provider, QPDFObjectHandle::newName("/CCITTFaxDecode"), parms);
            provider->addStream(image.getObjGen(), int(i));

            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", image);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle page = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", content);
            // Passing false appends the page at the end, so the PDF's page order follows slot
            // order.
            pages.addPage(QPDFPageObjectHelper(page), false);
        }
        // The page images are already coded; qpdf cannot decode CCITT data and writes it as is.
        return QpdfSupport::write(pdf, path, error, [](QPDFWriter& writer) {
            writer.setStreamDataMode(qpdf_s_preserve);
        });
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}
