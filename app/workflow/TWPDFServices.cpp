#include "app/workflow/TWPDFServices.h"

#include "app/workflow/RealHomeDirectory.h"
#include "platform/ResourceFolder.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QLatin1String servicesFolder("Library/PDF Services");
const QLatin1String workflowName("calnivo Ormelind.workflow");

fs::path nativePath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// An item of any kind, a dangling symbolic link included.
bool itemExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Removes the item (a symbolic link itself, never what it points to); true when it is gone.
bool removeItem(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    return !error;
}

fs::path installedWorkflowPath()
{
    return nativePath(TWPDFServices::realHomeDirectory() + QLatin1Char('/') + servicesFolder +
                      QLatin1Char('/') + workflowName);
}

} // namespace

QString TWPDFServices::realHomeDirectory()
{
    return RealHomeDirectory();
}

bool TWPDFServices::isPDFServiceInstalled()
{
    return itemExists(installedWorkflowPath());
}

bool TWPDFServices::installPDFService(const QString& folder)
{
    const fs::path source = nativePath(ResourceFolder::path() + QLatin1Char('/') + workflowName);
    const QString targetFolder =
        folder.isEmpty() ? QDir::homePath() + QLatin1Char('/') + servicesFolder : folder;
    const fs::path target = nativePath(targetFolder) / nativePath(workflowName);

    if (itemExists(target))
        removeItem(target); // a failure shows in the copy below

    std::error_code ignored;
    fs::create_directory(target.parent_path(), ignored);

    const bool targetFree = !itemExists(target);
    std::error_code error;
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        // Leave no partial copy behind; an old item that could not be removed stays as it was.
        if (targetFree)
            removeItem(target);
        return false;
    }
    return true;
}

bool TWPDFServices::uninstallPDFService()
{
    const fs::path target = installedWorkflowPath();
    return itemExists(target) && removeItem(target);
}
