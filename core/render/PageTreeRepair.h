#pragma once

#include <QByteArray>

#include <optional>

// A page tree's /Count is only a claim: the renderer believes it, and a document whose count
// is too large, too small or zero shows phantom pages, loses pages or shows none. qpdf walks
// the tree itself; where the two disagree, the document is written anew with a tree of the
// pages really there.
namespace PageTreeRepair {

// `data` with its page tree rebuilt, when its page count is false; nullopt when the count is
// right or the document cannot be read by both. `pages`, when given, gets the true count.
[[nodiscard]] std::optional<QByteArray> withTruePageCount(const QByteArray& data,
                                                          int* pages = nullptr);

} // namespace PageTreeRepair
