#pragma once

#include <QString>

#include <sys/types.h>

// The home folder of the process's real user, from the password database. Where the database
// has no entry for the user (as in many containers) one line is logged and the home folder that
// the environment gives is answered instead.
[[nodiscard]] QString RealHomeDirectory();

namespace RealHomeDirectoryDetail {

// The home folder of `uid` from the password database, with the same fallback.
[[nodiscard]] QString homeDirectoryOfUser(uid_t uid);

// For tests, which must not touch the real home folder: while `folder` is not empty,
// RealHomeDirectory() answers it.
void setOverrideForTesting(const QString& folder);

} // namespace RealHomeDirectoryDetail
