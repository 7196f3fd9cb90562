#pragma once

#include <QString>

// The application's resource folder: share/ormelind beside the executable's bin/, in the build
// tree as in an installed copy. The environment variable ORMELIND_RESOURCE_DIR overrides it
// (tests point it at a folder of their own).
namespace ResourceFolder {

[[nodiscard]] QString path();

} // namespace ResourceFolder
