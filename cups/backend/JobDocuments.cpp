/*
 * Cuts a job's byte stream into its successive PDF documents and, when there are several, merges
 * all of their pages in order into one new PDF in memory.
 */
#include "JobDocuments.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

std::vector<std::string_view> splitDocuments(std::string_view content)
{
    static constexpr std::string_view header = "%PDF-";
    static constexpr std::string_view end = "%%EOF";
    // The first piece always starts at offset 0 and the search begins at 1, so the first document
    // is never split off as empty. Empty content still yields one empty piece.
    std::vector<std::size_t> starts{0};
    for (std::size_t at = content.find(header, 1); at != std::string_view::npos;
         at = content.find(header, at + 1)) {
        std::size_t before = at;
        // Steps back over white space before the header. The length 6 includes the literal's
        // terminating NUL, so NUL bytes are skipped too. Example: "…%%EOF\r\n%PDF-" steps back two
        // bytes, then finds "%%EOF" just before them.
        while (before > 0 &&
               std::string_view(" \t\r\n\f", 6).find(content[before - 1]) != std::string_view::npos)
            --before;
        // A "%PDF-" that does not follow an "%%EOF" stays inside the current piece.
        if (before >= end.size() && content.substr(before - end.size(), end.size()) == end)
            starts.push_back(at);
    }
    std::vector<std::string_view> documents;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Each piece runs up to the next start, so white space between documents belongs to the
        // earlier one.
        const std::size_t stop = i + 1 < starts.size() ? starts[i + 1] : content.size();
        documents.push_back(content.substr(starts[i], stop - starts[i]));
    }
    return documents;
}

bool joinDocuments(const std::vector<std::string_view>& documents, std::string& joined,
                   std::string& why)
{
    std::vector<std::unique_ptr<QPDF>> sources; // the copied pages refer to them until written
    std::size_t number = 0;
    try {
        QPDF output;
        output.emptyPDF();
        QPDFPageDocumentHelper outputPages(output);
        for (const std::string_view document : documents) {
            ++number;
            auto source = std::make_unique<QPDF>();
            source->setSuppressWarnings(true);
            const std::string name = "document " + std::to_string(number);
            source->processMemoryFile(name.c_str(), document.data(), document.size());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages())
                outputPages.addPage(page, false);
            sources.push_back(std::move(source));
        }
        // From here on a failure comes from writing, not from any one document, so the message
        // names none.
        number = 0;
        if (outputPages.getAllPages().empty()) {
            why = "the job's documents have no pages: there is nothing to fax";
            return false;
        }
        QPDFWriter writer(output);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        joined.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        return true;
    } catch (const std::exception&) {
        why = number ? "document " + std::to_string(number) + " of " +
                           std::to_string(documents.size()) +
                           " of the job is not a readable PDF; the job's documents cannot "
                           "become one fax"
                     : "the job's documents cannot be joined into one fax";
        return false;
    }
}
