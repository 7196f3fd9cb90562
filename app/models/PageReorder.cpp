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

#include <QByteArrayView>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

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
    return !indexes.isEmpty() && count > 0 && indexes.last() < quint64(count) &&
           std::is_sorted(indexes.begin(), indexes.end()) &&
           std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end();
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

namespace {

// The offset after the last "startxref", when the last cross-reference section there is a
// classic table; -1 otherwise.
qint64 lastXrefTableOffset(const QByteArray& data)
{
    const qsizetype at = data.lastIndexOf("startxref", std::max<qsizetype>(data.size() - 1, 0));
    if (at < 0)
        return -1;
    qsizetype pos = at + 9;
    while (pos < data.size() && QByteArrayView(" \r\n\t").contains(data.at(pos)))
        ++pos;
    qsizetype end = pos;
    while (end < data.size() && data.at(end) >= '0' && data.at(end) <= '9')
        ++end;
    bool ok = false;
    const qint64 offset = data.mid(pos, end - pos).toLongLong(&ok);
    // Compared without adding to the offset: a file may name any offset up to the largest
    // 64-bit number.
    if (!ok || offset < 0 || offset > data.size() - 4 || data.mid(offset, 4) != "xref")
        return -1;
    return offset;
}

// The reorder as an update appended to the unchanged bytes: a new page-tree root listing the
// same page objects in the new order, its cross-reference entry and a trailer. Only for a flat
// page tree (every page a child of the root) of an unencrypted file whose last cross-reference
// section is a table; empty otherwise. Costs a copy of the bytes, however large the pages.
QByteArray appendedReorder(const QByteArray& data, QPDF& pdf, const TWPDFIndexSet& indexes,
                           quint64 toIndex)
{
    const qint64 previous = lastXrefTableOffset(data);
    if (previous < 0 || pdf.isEncrypted())
        return {};
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary() || !root.isIndirect() || !trailer.getKey("/Size").isInteger())
        return {};
    const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QPDFObjectHandle kids = root.getKey("/Kids");
    if (!kids.isArray() || kids.getArrayNItems() != int(pages.size()))
        return {};
    for (const QPDFObjectHandle& page : pages) {
        QPDFObjectHandle parent = const_cast<QPDFObjectHandle&>(page).getKey("/Parent");
        if (!parent.isIndirect() || parent.getObjGen() != root.getObjGen())
            return {};
    }
    const std::vector<qsizetype> order = newOrder(qsizetype(pages.size()), indexes, toIndex);

    std::string object = std::to_string(root.getObjectID()) + " " +
                         std::to_string(root.getGeneration()) + " obj\n<<";
    for (const std::string& key : root.getKeys()) {
        if (key == "/Kids" || key == "/Count")
            continue;
        object += " " + key + " " + root.getKey(key).unparse();
    }
    object += " /Count " + std::to_string(pages.size()) + " /Kids [";
    for (qsizetype old : order) {
        const QPDFObjGen id = pages[size_t(old)].getObjGen();
        object += " " + std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " R";
    }
    object += " ] >>\nendobj\n";

    QByteArray out;
    out.reserve(data.size() + qsizetype(object.size()) + 512);
    out.append(data);
    if (!out.endsWith('\n'))
        out.append('\n');
    const qsizetype objectOffset = out.size();
    out.append(object.data(), qsizetype(object.size()));
    const qsizetype xrefOffset = out.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld %05d n \n", static_cast<long long>(objectOffset),
                  root.getGeneration());
    std::string section = "xref\n0 1\n0000000000 65535 f \n" + std::to_string(root.getObjectID()) +
                          " 1\n" + entry + "trailer\n<< /Size " +
                          trailer.getKey("/Size").unparse() + " /Root " +
                          trailer.getKey("/Root").unparse() + " /Prev " + std::to_string(previous);
    for (const char* key : {"/Info", "/ID"}) {
        if (trailer.hasKey(key))
            section += std::string(" ") + key + " " + trailer.getKey(key).unparse();
    }
    section += " >>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
    out.append(section.data(), qsizetype(section.size()));
    return out;
}

} // namespace

QByteArray reorderedPdfData(const QByteArray& data, const TWPDFIndexSet& indexes, quint64 toIndex,
                            QString* error, qsizetype expectedPageCount)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("document", data.constData(), size_t(data.size()));
        const auto count = qsizetype(pdf.getAllPages().size());
        if (expectedPageCount >= 0 && count != expectedPageCount) {
            if (error)
                *error = QStringLiteral("the document has %1 pages where %2 were expected")
                             .arg(count)
                             .arg(expectedPageCount);
            return {};
        }
        if (!isValid(indexes, count)) {
            if (error)
                *error = QStringLiteral("positions outside the document's %1 pages").arg(count);
            return {};
        }
        if (!pdf.anyWarnings()) {
            QByteArray appended = appendedReorder(data, pdf, indexes, toIndex);
            if (!appended.isEmpty())
                return appended;
        }
        // Any other file is written anew by qpdf, its streams copied as they are.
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
