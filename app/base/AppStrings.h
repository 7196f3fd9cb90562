#pragma once

#include <QString>

// The application's texts by key, from its catalog "Localizable" in the resource folder; a key
// without a text gives the key itself.
namespace AppStrings {
[[nodiscard]] QString localized(const char* key);
[[nodiscard]] inline QString localized(const QString& key)
{
    return localized(key.toUtf8().constData());
}
} // namespace AppStrings
