/*
 * Loads PNG images by name from the resource folder's images directory and keeps each result in a
 * function-local cache for later calls.
 */
#include "app/addressbook/NamedImages.h"

#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"

#include <QHash>

namespace NamedImages {

QImage imageNamed(const QString& name)
{
    static QHash<QString, QImage> images;
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    const QString path =
        ResourceFolder::path() + QStringLiteral("/images/") + name + QStringLiteral(".png");
    const QImage image(path);
    if (image.isNull())
        systemLog(QStringLiteral("Could not load image at path: %1").arg(path));
    // Failed loads are cached too, so a missing file is logged only once.
    images.insert(name, image);
    return image;
}

} // namespace NamedImages
