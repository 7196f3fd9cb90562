#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Substring tests, entity unescaping and character replacement on strings.
namespace SearchingAdditions {

// Membership test of a character set, one Unicode code point at a time.
using CharacterSet = std::function<bool(char32_t)>;

// Whether `other` occurs in `string`. Canonically equivalent sequences match (both sides are
// compared in composed form); case matters unless `ignoringCase` is set. An empty `other` is
// never found.
[[nodiscard]] bool containsString(const QString& string, const QString& other,
                                  bool ignoringCase = false);

// Replaces the five predefined XML entities ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;"),
// numeric character references ("&#65;", "&#x41;") and every "&name;" whose name is a key of
// `entities` (which wins over a predefined entity of the same name). A reference that is not
// complete, names no known entity or no valid character stays as written.
[[nodiscard]] QString stringByUnescapingEntities(const QString& string,
                                                 const QHash<QString, QString>& entities = {});

// Every character of `string` that belongs to `set` replaced by one copy of `replacement`;
// every other character stays in place. A run of n such characters gives n copies.
[[nodiscard]] QString stringByReplacingCharactersInSet(const QString& string,
                                                       const CharacterSet& set,
                                                       const QString& replacement);

} // namespace SearchingAdditions
