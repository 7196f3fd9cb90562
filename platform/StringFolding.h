#pragma once

#include <QString>

// The form in which case- and diacritic-insensitive comparisons ("[cd]" in predicates) are
// made: diacritical marks dropped after canonical decomposition, case folded.
namespace StringFolding {

[[nodiscard]] QString folded(const QString& text, bool caseInsensitive = true,
                             bool diacriticInsensitive = true);

} // namespace StringFolding
