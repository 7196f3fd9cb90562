/*
 * Parses the PDF bytes with qpdf from memory, writes them back to an in-memory buffer with
 * object-stream generation switched on, and returns that buffer; any exception qpdf throws gives
 * an empty array.
 */
#include "ObjectStreams.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

QByteArray withObjectStreams(const QByteArray& pdf)
{
    try {
        QPDF in;
        in.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        QPDFWriter writer(in);
        writer.setOutputMemory();
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        return {};
    }
}
