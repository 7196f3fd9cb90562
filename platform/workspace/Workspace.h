#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Opening files with the application assigned to their type, and showing files in the file
// manager.
namespace Workspace {

// Opens the file or web address with the desktop's application for it. False when nothing
// could be started.
bool openURL(const QUrl& url);

// Shows the files selected in a file manager window (org.freedesktop.FileManager1.ShowItems);
// without a file manager service, opens the folder of the first file.
void activateFileViewerSelectingURLs(const QList<QUrl>& urls);

// Tests replace what opening does; an empty function restores the desktop's.
void setOpenHandlerForTesting(std::function<bool(const QUrl&)> handler);

} // namespace Workspace
