#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

class QPDF;

// A set of thumbnail positions: ascending, each once.
using TWPDFIndexSet = QList<quint64>;

// The one reorder rule that thumbnails, the shown document and the working document share, so
// the three always end in the same order.
//
// A dragged set S (smallest f) dropped at index t takes the place of the item at t: when f >= t
// the block starts where t was (the items before t stay before it); when f < t it ends where t
// was (the items up to and including t stay before it). Items keep their order within and
// outside the block. A set on both sides of t follows the same rule, and a drop behind the last
// item puts the block at the end.
namespace PageReorder {

// `indexes` sorted ascending with duplicates removed.
[[nodiscard]] TWPDFIndexSet normalized(const QList<quint64>& indexes);

// Whether every position of `indexes` lies below `count` and there is at least one.
[[nodiscard]] bool isValid(const TWPDFIndexSet& indexes, qsizetype count);

// Where the block starts after the move (an index into the new order).
[[nodiscard]] qsizetype insertionPosition(qsizetype count, const TWPDFIndexSet& indexes,
                                          quint64 toIndex);

// The new order: element i is the old position now at position i. The identity when `indexes`
// is not valid for `count`.
[[nodiscard]] std::vector<qsizetype> newOrder(qsizetype count, const TWPDFIndexSet& indexes,
                                              quint64 toIndex);

// Reorders the pages of `pdf`; false (and `pdf` unchanged) when the set does not fit its pages
// or qpdf fails, with `error` set.
bool reorderPages(QPDF& pdf, const TWPDFIndexSet& indexes, quint64 toIndex,
                  QString* error = nullptr);

// The whole of `pdf` as bytes, its streams copied as they are; empty with `error` set when
// writing failed.
[[nodiscard]] QByteArray pdfData(QPDF& pdf, QString* error = nullptr);

// The PDF `data` with its pages reordered; empty with `error` set when it cannot be read or
// the set does not fit its pages, or when it has other than `expectedPageCount` pages (when
// that is not negative). Nothing is decoded or rendered: a plain file gets the new order
// appended as an update of its page tree, any other is written anew by qpdf.
[[nodiscard]] QByteArray reorderedPdfData(const QByteArray& data, const TWPDFIndexSet& indexes,
                                          quint64 toIndex, QString* error = nullptr,
                                          qsizetype expectedPageCount = -1);

} // namespace PageReorder
