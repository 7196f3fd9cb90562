#include "core/render/PageTreeRepair.h"

#include "core/render/FaxPageRenderer.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace PageTreeRepair {

std::optional<QByteArray> withTruePageCount(const QByteArray& data, int* pages)
{
    if (data.isEmpty())
        return std::nullopt;
    // What the renderer would take the count to be; a count of zero may keep it from opening
    // the document at all.
    const std::unique_ptr<FaxPageRenderer::Source> source = FaxPageRenderer::Source::open(data);
    const int claimed = source ? source->pageCount() : 0;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("document", data.constData(), size_t(data.size()));
        const std::vector<QPDFObjectHandle> found = pdf.getAllPages();
        if (found.empty() || found.size() > size_t(std::numeric_limits<int>::max()) ||
            int(found.size()) == claimed)
            return std::nullopt;
        // Sizes, resources and rotation given on the tree's inner nodes stay with each page,
        // whose parent is now the root.
        pdf.pushInheritedAttributesToPage();
        QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
        for (QPDFObjectHandle page : found)
            page.replaceKey("/Parent", root);
        root.replaceKey("/Kids", QPDFObjectHandle::newArray(found));
        root.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(found.size())));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        QByteArray repaired(reinterpret_cast<const char*>(written->getBuffer()),
                            qsizetype(written->getSize()));
        // Kept only when the renderer now sees what qpdf saw.
        const std::unique_ptr<FaxPageRenderer::Source> check =
            FaxPageRenderer::Source::open(repaired);
        if (!check || check->pageCount() != int(found.size()))
            return std::nullopt;
        if (pages)
            *pages = int(found.size());
        return repaired;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace PageTreeRepair
