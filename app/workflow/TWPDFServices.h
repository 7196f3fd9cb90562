#pragma once

#include <QString>

// The print-dialog workflow "calnivo Ormelind.workflow": whether it lies in the user's
// "Library/PDF Services" folder, copying it there from the resource folder, and removing it.
// Synchronous file operations; main thread only.
class TWPDFServices
{
public:
    TWPDFServices() = delete;

    // RealHomeDirectory().
    [[nodiscard]] static QString realHomeDirectory();

    // Whether any item lies at the workflow's path in the real home folder's PDF Services folder.
    [[nodiscard]] static bool isPDFServiceInstalled();

    // Copies the workflow into `folder`, or into "~/Library/PDF Services" (the home folder
    // the environment gives) when `folder` is empty. A workflow already there is removed first;
    // the folder itself is made when missing, but not its parents. Answers whether the copy
    // succeeded; a failed copy leaves nothing at the target.
    static bool installPDFService(const QString& folder);

    // Removes the workflow from the real home folder's PDF Services folder. true only when an
    // item was there and its removal succeeded.
    static bool uninstallPDFService();
};
