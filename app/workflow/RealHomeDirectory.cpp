/*
 * Looks up the real user's home folder in the password database, growing the lookup buffer as
 * needed, falls back to the environment's home folder, and lets tests put a folder in front of
 * both.
 */
#include "app/workflow/RealHomeDirectory.h"

#include "platform/SystemLog.h"

#include <QDir>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// A function-local static, made on first use, holds the tests' folder; empty means none.
QString& testOverride()
{
    static QString folder;
    return folder;
}

} // namespace

namespace RealHomeDirectoryDetail {

QString homeDirectoryOfUser(uid_t uid)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The buffer starts at the system's suggested size, or 1024 bytes when it gives none.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    // On ERANGE the buffer doubles, 1024, 2048 and so on, and stops growing once it reaches 1 MiB;
    // the last status then decides.
    while ((status = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1U << 20))
        buffer.resize(buffer.size() * 2);

    // A null result means no entry; any other error status falls back as well.
    if (status == 0 && found && found->pw_dir)
        return QString::fromUtf8(found->pw_dir);

    const QString fallback = QDir::homePath();
    systemLog(QStringLiteral("No password-database entry for user %1; using the home folder %2")
                  .arg(uid)
                  .arg(fallback));
    return fallback;
}

void setOverrideForTesting(const QString& folder)
{
    testOverride() = folder;
}

} // namespace RealHomeDirectoryDetail

QString RealHomeDirectory()
{
    if (!testOverride().isEmpty())
        return testOverride();
    return RealHomeDirectoryDetail::homeDirectoryOfUser(getuid());
}
