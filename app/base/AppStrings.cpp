/*
 * Looks each key up in the catalog "Localizable" of the resource folder.
 */
#include "app/base/AppStrings.h"

#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"

QString AppStrings::localized(const char* key)
{
    return LocalizedStrings::text(ResourceFolder::path(), QStringLiteral("Localizable"), key);
}
