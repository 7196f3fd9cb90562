#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <vector>

class QImage;

// The pages of a rendering done so far, gathered as the render workers hand them over (from
// any thread, in any order), so a view can show the first pages while the rest is still being
// drawn. Only the unbroken run from the first page counts: pages are shown in order or not at
// all. Each page is kept CCITT G4 coded, which is small and cheap to show.
class FaxPreviewPages
{
public:
    // Takes page `index` (0-based; Format_Mono, white is 1). True when the unbroken run from
    // the first page grew by it. Thread-safe.
    bool addPage(int index, const QImage& page);

    // The number of pages in the unbroken run from the first. Thread-safe.
    [[nodiscard]] int pagesInOrder() const;

    // A PDF of the unbroken run from the first page, a 595 x 842 point page each holding its
    // image; `pageCount` gets their number. Thread-safe.
    [[nodiscard]] QByteArray document(int* pageCount = nullptr) const;

    // A PDF of `group4Pages` (each the coded 2380 x 3368 image of one page), in that order.
    [[nodiscard]] static QByteArray documentOfPages(const QList<QByteArray>& group4Pages);

private:
    mutable QMutex m_mutex;
    QList<QByteArray> m_pages; // by page index; empty for a page to be shown white
    std::vector<bool> m_arrived;
    int m_inOrder = 0;
};
