/*
 * Prepares a crash report in advance and writes it when a fatal signal arrives. install() copies
 * the log path into a fixed C buffer, loads the backtrace unwinder early, sets up an alternate
 * signal stack and registers one handler for the five signals. The handler captures a backtrace
 * and appends a report to the log (when a path was prepared) and to stderr, using only write-based
 * helpers. It then raises the signal again so its default action ends the process.
 */
#include "platform/crash/CrashHandler.h"

#include "platform/PrivateFiles.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGABRT is included so that abort() and failed assertions are reported as well.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;

// Everything the handler needs is prepared here beforehand: it may only make
// async-signal-safe calls.
char s_logPath[4096] = {};
QString s_logFilePath;
// Room to run the handler on when the stack itself overflowed.
alignas(16) char s_alternateStack[64 * 1024];

// Loops because write() may take fewer bytes than asked; it stops on an error or a zero write so
// the handler cannot spin.
void writeText(int fd, const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void writeNumber(int fd, long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic so the most negative value works too: -42 gives
    // magnitude 42, digits "24", written back as "-42".
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && n < 23);
    char text[26];
    int pos = 0;
    if (negative)
        text[pos++] = '-';
    while (n > 0)
        text[pos++] = digits[--n];
    text[pos] = '\0';
    writeText(fd, text);
}

void writeReport(int fd, int signal, void* const* frames, int count)
{
    writeText(fd, "Ormelind crashed: signal ");
    writeNumber(fd, signal);
    writeText(fd, " (");
    writeText(fd, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    writeText(fd, ") at ");
    writeNumber(fd, static_cast<long long>(time(nullptr)));
    writeText(fd, " (seconds since 1970), process ");
    writeNumber(fd, getpid());
    writeText(fd, "\n");
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "\n");
}

void handleFatalSignal(int signal)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    if (s_logPath[0] != '\0') {
        // O_APPEND adds each crash after earlier ones, and 0600 keeps a new log readable by its
        // owner only; open, write and close may be called from a signal handler.
        const int fd = open(s_logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeReport(fd, signal, frames, count);
            close(fd);
        }
    }
    // The report goes to stderr in every case, including when no log path was prepared or the open
    // failed.
    writeReport(STDERR_FILENO, signal, frames, count);
    // SA_RESETHAND restored the default action: end the process as the signal would have.
    raise(signal);
}

} // namespace

bool CrashHandler::install(const QString& folder)
{
    bool madeFolder = !folder.isEmpty() && PrivateFiles::makeFolder(folder);
    const QByteArray path = QDir(folder).filePath(QLatin1String(kLogFileName)).toLocal8Bit();
    // The path is used only when it fits with its terminating null; otherwise the buffer is
    // emptied, the handler writes to stderr only, and install() returns false.
    if (madeFolder && size_t(path.size()) < sizeof(s_logPath)) {
        memcpy(s_logPath, path.constData(), size_t(path.size()) + 1);
        s_logFilePath = QDir(folder).filePath(QLatin1String(kLogFileName));
    } else {
        madeFolder = false;
        s_logPath[0] = '\0';
        s_logFilePath.clear();
    }

    // backtrace() loads its unwinder on first use, which allocates: do that now, not in the
    // handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack = {};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof(s_alternateStack);
    // Without this stack, the SIGSEGV from a stack overflow would have no room to run the handler.
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action before the handler runs, which the final raise()
    // relies on; SA_ONSTACK selects the alternate stack.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
    return madeFolder;
}

QString CrashHandler::logFilePath()
{
    return s_logFilePath;
}
