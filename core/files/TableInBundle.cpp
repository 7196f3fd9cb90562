/*
 * Finds resource files and localized texts in bundles, folders under the application's resource
 * folder; coreLocalizedString looks the core bundle up afresh on each call and asks its "strings"
 * catalog for the key.
 */
#include "core/files/TableInBundle.h"

#include "platform/LocalizedStrings.h"
#include "platform/ResourceFolder.h"

#include <QFileInfo>

QString Bundle::pathForResource(const QString& name, const QString& type) const
{
    // A dot is added only when a type is given: ("cover", "pdf") looks for "cover.pdf", ("cover",
    // "") for "cover".
    const QString path =
        m_path + QLatin1Char('/') + name + (type.isEmpty() ? QString() : QLatin1Char('.') + type);
    return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::localizedStringForKey(const char* key) const
{
    return LocalizedStrings::text(m_path, QStringLiteral("strings"), key);
}

namespace TableInBundle {

std::optional<Bundle> bundleWithName(const QString& name)
{
    const QString path = ResourceFolder::path() + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return Bundle(path);
}

QString coreLocalizedString(const char* key)
{
    const auto bundle = bundleWithName(QLatin1String(kCoreBundleName));
    // Without the bundle there is no table to look in: the text is empty.
    return bundle ? bundle->localizedStringForKey(key) : QString();
}

} // namespace TableInBundle
