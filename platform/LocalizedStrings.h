#pragma once

#include <QString>

// Texts by key from an ID-based catalog ("<catalog>_<language>.qm", made with
// lrelease -idbased) in a folder. A key without a text gives the key itself.
namespace LocalizedStrings {

// The text of `key` in the catalog `catalog` of `folder`, in the language of QLocale()
// (English when the catalog has no file for it). Catalogs are loaded once per folder,
// catalog and language; thread-safe.
[[nodiscard]] QString text(const QString& folder, const QString& catalog, const char* key);

// Forgets loaded catalogs (after a test changed the locale or the folder's content).
void reset();

} // namespace LocalizedStrings
