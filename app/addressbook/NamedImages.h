#pragma once

#include <QImage>
#include <QString>

// Images of the resource folder by name: "<resource folder>/images/<name>.png", loaded once and
// then shared. A null image when there is no such file. Main thread only.
namespace NamedImages {

[[nodiscard]] QImage imageNamed(const QString& name);

} // namespace NamedImages
