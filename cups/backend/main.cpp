// The CUPS backend "ormelind": carries a print job to its owner's Ormelind.
//
//     ormelind job-id user title copies options [file]
//
// CUPS runs a root-owned backend of mode 0700 as root. Before anything of the owner's is
// touched the process becomes the owner for good (groups, group, user). The job's PDF is
// written with mode 0600 into the owner's runtime folder and its path handed to Ormelind over
// the owner's session bus ('fado'); the bus starts Ormelind when it does not run. The queue
// runs one job at a time for every user, so the backend waits only a few seconds for an
// answer: a copy that Ormelind did not take by then stays, and Ormelind takes it at its next
// start; Ormelind removes a copy once taken. The title only names the copy (Ormelind shows
// it as the window's title), never a path or a command; the options are never read; the
// owner's name only selects the account.
//
// A job of several documents comes as one stream: the queue's filter passes every document
// through, one after another, on standard input. They are joined into one PDF, all pages in
// order. Messages name no user: the queue's state is shown to every user.
#include "JobDocuments.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The exit codes of the CUPS backend interface.
enum BackendStatus
{
    kBackendOk = 0,
    kBackendFailed = 1, // the queue's error policy (abort-job) ends the job
};

constexpr std::size_t kMaximumJobSize = std::size_t(128) << 20; // as the application reads
constexpr time_t kKeepPartialSeconds = 60 * 60;
constexpr int kHandOverWaitMs = 5000;
constexpr const char* kFolderName = "ormelind-print";

// Where a written job lies until it has been handed over; removed when the job is cancelled.
char g_writtenPath[4096];

void removeWrittenFile()
{
    if (g_writtenPath[0])
        unlink(g_writtenPath);
    g_writtenPath[0] = '\0';
}

extern "C" void onTerminate(int)
{
    if (g_writtenPath[0])
        unlink(g_writtenPath);
    _exit(kBackendFailed);
}

// Text from outside (a user name, a bus error) may hold newlines that would read as further
// commands to the scheduler: only printable ASCII passes, and not too much of it.
std::string printable(const std::string& text, std::size_t limit = 80)
{
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
    }
    return out;
}

// The job's title as part of a file name: no '/' or control characters, not too long, not
// ending inside a UTF-8 character. The scheduler's "(stdin)" is no title.
std::string titlePart(const std::string& title)
{
    constexpr std::size_t limit = 80;
    std::string out;
    for (unsigned char c : title) {
        if (out.size() >= limit) {
            std::size_t start = out.size(); // of the last character
            while (start > 0 && (static_cast<unsigned char>(out[start - 1]) & 0xc0) == 0x80)
                --start;
            if (start > 0) {
                const unsigned char lead = static_cast<unsigned char>(out[--start]);
                const std::size_t length = lead >= 0xf0   ? 4
                                           : lead >= 0xe0 ? 3
                                           : lead >= 0xc0 ? 2
                                                          : 1;
                if (out.size() - start < length)
                    out.resize(start);
            }
            break;
        }
        out += (c < 0x20 || c == 0x7f || c == '/') ? '_' : char(c);
    }
    return out == "(stdin)" ? std::string() : out;
}

int fail(const std::string& message)
{
    removeWrittenFile();
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    std::fflush(stderr);
    return kBackendFailed;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

bool lookUpUser(const char* name, passwd& entry, std::vector<char>& buffer)
{
    passwd* found = nullptr;
    int status = 0;
    buffer.resize(16384);
    while ((status = getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (std::size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    return status == 0 && found;
}

// Becomes the owner for good: supplementary groups, then group, then user, real, effective
// and saved alike; then checks that none of it can be undone.
bool becomeUser(const passwd& owner, std::string& why)
{
    if (geteuid() != 0) {
        if (getuid() == owner.pw_uid && geteuid() == owner.pw_uid)
            return true;
        why = "the backend runs as user " + std::to_string(getuid()) +
              " and cannot deliver jobs of another user; install it as root with mode 0700";
        return false;
    }
    if (initgroups(owner.pw_name, owner.pw_gid) != 0) {
        why = "cannot take the groups of the job's owner: " + errnoText(errno);
        return false;
    }
    if (setresgid(owner.pw_gid, owner.pw_gid, owner.pw_gid) != 0 ||
        setresuid(owner.pw_uid, owner.pw_uid, owner.pw_uid) != 0) {
        why = "cannot become the job's owner: " + errnoText(errno);
        return false;
    }
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 ||
        ruid != owner.pw_uid || euid != owner.pw_uid || suid != owner.pw_uid ||
        rgid != owner.pw_gid || egid != owner.pw_gid || sgid != owner.pw_gid) {
        why = "the change to the job's owner did not hold";
        return false;
    }
    if (owner.pw_uid != 0 && (setuid(0) == 0 || seteuid(0) == 0)) {
        why = "the change to the job's owner can be undone";
        return false;
    }
    return true;
}

// The owner's runtime folder: a folder of theirs that no one else may enter.
int openRuntimeFolder(const std::string& path, uid_t uid, std::string& why)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info
    {};
    if (folder < 0 || fstat(folder, &info) != 0 || info.st_uid != uid ||
        (info.st_mode & 077) != 0) {
        if (folder >= 0)
            close(folder);
        why = "has no running session (no private runtime folder)";
        return -1;
    }
    struct stat bus
    {};
    if (fstatat(folder, "bus", &bus, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(bus.st_mode) ||
        bus.st_uid != uid) {
        close(folder);
        why = "has no running session (no session bus)";
        return -1;
    }
    return folder;
}

// Removes what earlier backends left half written (killed outright); only files of this kind.
void removePartialDeliveries(int folder)
{
    const int listing = dup(folder);
    DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            close(listing);
        return;
    }
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.rfind(".job-", 0) != 0 || name.size() < 9 ||
            name.compare(name.size() - 4, 4, ".pdf") != 0)
            continue;
        struct stat info
        {};
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == getuid() &&
            now - info.st_mtime > kKeepPartialSeconds)
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(entries);
}

bool readAll(int input, std::string& content, std::string& why)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(input, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = "cannot read the job: " + errnoText(errno);
            return false;
        }
        if (content.size() + std::size_t(got) > kMaximumJobSize) {
            why = "the job is larger than 128 MiB; Ormelind does not take documents this large";
            return false;
        }
        content.append(buffer, std::size_t(got));
    }
}

bool writeAll(int output, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = write(output, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

// A bus address's value: bytes outside the unescaped set are written as %XX.
QString busAddress(const std::string& socketPath)
{
    static const char hex[] = "0123456789abcdef";
    std::string escaped;
    for (unsigned char c : socketPath) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            std::strchr("-_/.\\*", c)) {
            escaped += char(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return QStringLiteral("unix:path=") + QString::fromLatin1(escaped.c_str());
}

// Qt's own messages reach the scheduler as debug lines, one line each, never as commands.
void debugLines(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "DEBUG: %s\n", printable(message.toStdString(), 300).c_str());
}

enum class HandOver
{
    Taken,     // Ormelind answered
    Delivered, // no answer in time: the copy waits for Ormelind's next start
    Failed,
};

// Hands the path to Ormelind. A program just started by the bus may own its name a moment
// before its scripting object is in place; such a call is asked again, within the same wait.
HandOver handOver(const std::string& socketPath, const std::string& document, std::string& why)
{
    int argc = 1;
    char name[] = "ormelind";
    char* argv[] = {name, nullptr};
    qInstallMessageHandler(debugLines);
    QCoreApplication application(argc, argv); // the job's own arguments never reach Qt
    struct Disconnect
    {
        ~Disconnect() { QDBusConnection::disconnectFromBus(QStringLiteral("owner")); }
    } disconnect;

    QDBusConnection bus =
        QDBusConnection::connectToBus(busAddress(socketPath), QStringLiteral("owner"));
    if (!bus.isConnected()) {
        why = "cannot reach the session bus: " + bus.lastError().message().toStdString();
        return HandOver::Failed;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.calnivo.Ormelind"), QStringLiteral("/Ormelind/Scripting"),
        QStringLiteral("com.calnivo.Ormelind.Scripting"), QStringLiteral("PerformCommand"));
    call << QStringLiteral("fado") << QString::fromStdString(document) << QVariantMap();

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int left = int(kHandOverWaitMs - waited.elapsed());
        const QDBusMessage reply = bus.call(call, QDBus::Block, std::max(left, 1));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return HandOver::Taken;
        const QString error = reply.errorName();
        const bool notYetInPlace =
            error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
            error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
            error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
        const bool noAnswer = error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                              error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
                              error == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
        if (notYetInPlace && waited.elapsed() + 200 < kHandOverWaitMs) {
            QThread::msleep(200);
            continue;
        }
        if (notYetInPlace || noAnswer)
            return HandOver::Delivered;
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            why = "Ormelind is not installed for the job's owner (the session bus cannot start "
                  "com.calnivo.Ormelind)";
        else
            why = "Ormelind did not take the job: " + error.toStdString() + ": " +
                  reply.errorMessage().toStdString();
        return HandOver::Failed;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction terminate
    {};
    terminate.sa_handler = onTerminate;
    sigaction(SIGTERM, &terminate, nullptr);

    if (argc == 1) {
        // Device discovery: the one device this backend serves.
        std::puts("direct ormelind:/ \"Calnivo Ormelind\" \"Ormelind (fax)\"");
        return kBackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: ormelind job-id user title copies options [file]\n");
        return kBackendFailed;
    }

    // The spool file is readable only by the scheduler's user: opened before the change.
    int input = STDIN_FILENO;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0)
            return fail("cannot open the job's file: " + errnoText(errno));
    }

    passwd owner{};
    std::vector<char> ownerBuffer;
    if (!lookUpUser(argv[2], owner, ownerBuffer))
        return fail("the job's owner is not a user of this computer; the job cannot go to "
                    "Ormelind");

    std::string why;
    if (!becomeUser(owner, why))
        return fail(why);

#ifdef ORMELIND_BACKEND_TEST_HOOKS
    // Only the build tree's test copy reads this; the installed backend has no such hook.
    const char* runtimeRoot = std::getenv("ORMELIND_BACKEND_RUNTIME_ROOT");
#else
    const char* runtimeRoot = nullptr;
#endif
    const std::string runtime =
        std::string(runtimeRoot && *runtimeRoot ? runtimeRoot : "/run/user") + "/" +
        std::to_string(owner.pw_uid);
    const int runtimeFolder = openRuntimeFolder(runtime, owner.pw_uid, why);
    if (runtimeFolder < 0)
        return fail("the job's owner " + why +
                    "; Ormelind can only take a job while its owner is logged in");

    std::string content;
    if (!readAll(input, content, why))
        return fail(why);
    if (content.empty())
        return fail("the job is empty: there is nothing to fax");
    if (content.substr(0, 1024).find("%PDF-") == std::string::npos)
        return fail("the job is not a PDF document; print from a program that prints PDF, or "
                    "install the print filters (cups-filters) that convert this kind of file");
    const std::vector<std::string_view> documents = splitDocuments(content);
    if (documents.size() > 1) {
        std::string joined;
        if (!joinDocuments(documents, joined, why))
            return fail(why);
        content = std::move(joined);
    }

    if (mkdirat(runtimeFolder, kFolderName, 0700) != 0 && errno != EEXIST)
        return fail("cannot make the owner's folder for print jobs: " + errnoText(errno));
    const int folder =
        openat(runtimeFolder, kFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat folderInfo
    {};
    if (folder < 0 || fstat(folder, &folderInfo) != 0 || folderInfo.st_uid != owner.pw_uid ||
        (folderInfo.st_mode & 077) != 0)
        return fail("the owner's folder for print jobs is not a private folder of the owner's");
    removePartialDeliveries(folder);

    std::string jobNumber;
    for (const char* c = argv[1]; *c && jobNumber.size() < 12; ++c)
        if (*c >= '0' && *c <= '9')
            jobNumber += *c;
    // Written under a hidden name and then renamed: Ormelind, looking at its start, sees only
    // whole jobs.
    const std::string title = titlePart(argv[3]);
    const std::string suffix = (title.empty() ? "" : "-" + title) + ".pdf";
    const std::string name = "job-" + (jobNumber.empty() ? "0" : jobNumber) + "-XXXXXX" + suffix;
    const std::string pattern = runtime + "/" + kFolderName + "/." + name;
    if (pattern.size() >= sizeof g_writtenPath)
        return fail("the runtime folder's path is too long");
    char path[sizeof g_writtenPath];
    std::memcpy(path, pattern.c_str(), pattern.size() + 1);
    const int output = mkostemps(path, int(suffix.size()), O_CLOEXEC);
    if (output < 0)
        return fail("cannot write the job into the owner's runtime folder: " + errnoText(errno));
    std::memcpy(g_writtenPath, path, sizeof path);
    const bool written = fchmod(output, 0600) == 0 && writeAll(output, content);
    const int writeError = errno;
    if (close(output) != 0 || !written)
        return fail("cannot write the job into the owner's runtime folder: " +
                    errnoText(writeError));
    const char* hiddenName = std::strrchr(path, '/') + 1;
    const std::string shownName = hiddenName + 1;
    if (renameat2(folder, hiddenName, folder, shownName.c_str(), RENAME_NOREPLACE) != 0)
        return fail("cannot write the job into the owner's runtime folder: " + errnoText(errno));
    const std::string delivered = runtime + "/" + kFolderName + "/" + shownName;
    std::memcpy(g_writtenPath, delivered.c_str(), delivered.size() + 1);
    close(folder);
    close(runtimeFolder);

    const HandOver outcome = handOver(runtime + "/bus", delivered, why);
    if (outcome == HandOver::Failed)
        return fail(printable(why, 300));
    g_writtenPath[0] = '\0'; // Ormelind's now: it removes the copy once taken
    std::fprintf(stderr, outcome == HandOver::Taken
                             ? "INFO: Handed to Ormelind\n"
                             : "INFO: Delivered; Ormelind did not answer in time and takes the "
                               "job at its next start\n");
    return kBackendOk;
}
