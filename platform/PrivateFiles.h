#pragma once

#include <QString>

class QFileDevice;

// Folders and files that only their owner may read or enter, whatever the umask: the data
// folder Ormelind makes (0700) and what it writes there, the history store and the settings
// file (0600). Home folders are often open to every local user, and these hold the faxes sent,
// their numbers and the account.
namespace PrivateFiles {

// Makes `folder` with any missing parents, each one made here 0700, and gives `folder` itself
// 0700 also when it was there already. False when it is not a folder afterwards.
bool makeFolder(const QString& folder);

// Gives the file that `file` has open (a QSaveFile's temporary file included) the mode 0600.
bool restrict(QFileDevice& file);

// Gives the file at `path` the mode 0600 when it is there; a link is not followed.
bool restrict(const QString& path);

// Makes an empty file at `path` with the mode 0600 when nothing is there, else restrict(path);
// its folder is made with makeFolder().
bool prepareFile(const QString& path);

// Gives the file at `path` the mode that a file the user makes there gets (0666 less the
// umask): for a file written privately first and then put in a folder of the user's choice.
bool giveUsualMode(const QString& path);

} // namespace PrivateFiles
