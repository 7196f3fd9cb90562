#pragma once

#include <QString>

#include <optional>

// A bundle: a folder inside the application's resource folder.
class Bundle
{
public:
    explicit Bundle(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] QString bundlePath() const { return m_path; }
    // Path of a resource "<name>.<type>" in the bundle, or an empty text when there is none.
    [[nodiscard]] QString pathForResource(const QString& name, const QString& type) const;
    // The text of `key` in the bundle's default string table (the catalog "strings"), with
    // the empty text as default, so a missing key gives the key itself.
    [[nodiscard]] QString localizedStringForKey(const char* key) const;

private:
    QString m_path;
};

namespace TableInBundle {

// The bundle at the resource folder joined with `name` ("CalnivoCoreBundle.bundle"), or none
// when nothing exists at that path.
[[nodiscard]] std::optional<Bundle> bundleWithName(const QString& name);

inline constexpr const char* kCoreBundleName = "CalnivoCoreBundle.bundle";

// A core text by key from the core bundle: the key itself when the table lacks it, the empty
// text when the bundle is missing.
[[nodiscard]] QString coreLocalizedString(const char* key);

} // namespace TableInBundle
