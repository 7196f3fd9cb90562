#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <vector>

// Collects the coded fax pages of one rendering (from any thread, in any order) and writes
// them, in page order, as a PDF with 595 x 842 point pages, each filled by its one-bit image.
// Page data waits in a spool file rather than in memory, so memory stays flat however many
// pages a document has. Internal to the render library.
class FaxDocumentWriter
{
public:
    explicit FaxDocumentWriter(int pageCount);
    ~FaxDocumentWriter();
    FaxDocumentWriter(const FaxDocumentWriter&) = delete;
    FaxDocumentWriter& operator=(const FaxDocumentWriter&) = delete;

    // False when the spool file could not be made.
    [[nodiscard]] bool isValid() const;

    // CCITT G4 data of page `index` (0-based), 2380 x 3368 pixels. Thread-safe.
    bool setPage(int index, const QByteArray& group4);

    // Writes the document to `path`, replacing it in one step (a file beside it is renamed
    // onto it). Every page must have been set. False with `error` set on failure; the old
    // file is then left as it was.
    bool write(const QString& path, QString* error);

    // The coded all-white page.
    static QByteArray blankPage();

private:
    struct Slot
    {
        qint64 offset = -1;
        qint64 length = 0;
    };
    class Provider;

    mutable QMutex m_mutex;
    QTemporaryFile m_spool;
    std::vector<Slot> m_slots;
    bool m_valid = false;
};
