#pragma once

#include <QString>

// The crash reporter: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) a line with
// the signal and the time and a backtrace are appended to the crash log, then the signal takes
// its default course (the process ends as it would have). Nothing is sent anywhere.
namespace CrashHandler {

// The crash log's name inside the folder given to install().
inline constexpr const char* kLogFileName = "crash.log";

// Installs the handler, writing to `folder`/crash.log (the folder is made). Installing again
// moves the log. False when the folder cannot be made; the handler then writes to stderr only.
bool install(const QString& folder);

// The log file the handler writes to; empty before install().
[[nodiscard]] QString logFilePath();

} // namespace CrashHandler
