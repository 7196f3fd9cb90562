#include "app/models/PageReorder.h"

// qpdf 11: std::shared_ptr throughout, without the transition warning.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>

namespace PageReorder {

TWPDFIndexSet normalized(const QList<quint64>& indexes)
{
    TWPDFIndexSet sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

bool isValid(const TWPDFIndexSet& indexes, qsizetype count)
{
    return !indexes.isEmpty() && count > 0 && indexes.last() < quint64(count)
        && std::is_sorted(indexes.begin(), indexes.end())
        && std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end();
}

qsizetype insertionPosition(qsizetype count, const TWPDFIndexSet& indexes, quint64 toIndex)
{
    if (!isValid(indexes, count))
        return 0;
    const quint64 first = indexes.first();
    // The unmoved items that stay in front of the block: those before t when the set starts at
    // or behind t, those up to and including t when it starts before t.
    const quint64 limit = first >= toIndex ? toIndex : toIndex + 1;
    qsizetype staying = 0;
    for (qsizetype position = 0; position < count && quint64(position) < limit; ++position) {
        if (!std::binary_search(indexes.begin(), indexes.end(), quint64(position)))
            ++staying;
    }
    return staying;
}

std::vector<qsizetype> newOrder(qsizetype count, const TWPDFIndexSet& indexes, quint64 toIndex)
{
    std::vector<qsizetype> order;
    order.reserve(size_t(std::max<qsizetype>(count, 0)));
    if (!isValid(indexes, count)) {
        for (qsizetype i = 0; i < count; ++i)
            order.push_back(i);
        return order;
    }
    std::vector<qsizetype> rest;
    for (qsizetype i = 0; i < count; ++i) {
        if (!std::binary_search(indexes.begin(), indexes.end(), quint64(i)))
            rest.push_back(i);
    }
    const qsizetype p = insertionPosition(count, indexes, toIndex);
    order.insert(order.end(), rest.begin(), rest.begin() + p);
    for (quint64 index : indexes)
        order.push_back(qsizetype(index));
    order.insert(order.end(), rest.begin() + p, rest.end());
    return order;
}

bool reorderPages(QPDF& pdf, const TWPDFIndexSet& indexes, quint64 toIndex, QString* error)
{
    try {
        QPDFPageDocumentHelper helper(pdf);
        // Attributes inherited from the page tree go onto each page, so the flat page list
        // written below keeps every page's boxes and resources.
        helper.pushInheritedAttributesToPage();
        const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
        const auto count = qsizetype(pages.size());
        if (!isValid(indexes, count)) {
            if (error)
                *error = QStringLiteral("positions outside the document's %1 pages").arg(count);
            return false;
        }
        const std::vector<qsizetype> order = newOrder(count, indexes, toIndex);
        QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (qsizetype old : order) {
            QPDFObjectHandle page = pages[size_t(old)];
            page.replaceKey("/Parent", root);
            kids.appendItem(page);
        }
        root.replaceKey("/Kids", kids);
        root.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        pdf.updateAllPagesCache();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

QByteArray pdfData(QPDF& pdf, QString* error)
{
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Page streams go out as they came in: no decoding, no compression, no rendering.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

QByteArray reorderedPdfData(const QByteArray& data, const TWPDFIndexSet& indexes,
                            quint64 toIndex, QString* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("document", data.constData(), size_t(data.size()));
        if (!reorderPages(pdf, indexes, toIndex, error))
            return {};
        return pdfData(pdf, error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}

} // namespace PageReorder
