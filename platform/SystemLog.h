#pragma once

#include <QString>
#include <QStringList>

// The system log: each plain line goes to syslog (ident "Ormelind") and to stderr. Control
// characters are written escaped ("\n", "\x1b"), so that no text in a line can start another,
// and a line is cut after kMaxLogLine characters.
void systemLog(const QString& line);

inline constexpr qsizetype kMaxLogLine = 1000;

// Outside text (a code, a path, a peer's message) as a log line shows it: control characters
// escaped, cut after `maximum` characters with "…" and the full length.
[[nodiscard]] QString logField(const QString& text, qsizetype maximum = 200);

// A line for the standard error stream alone (the page rasteriser's few failure lines).
void standardErrorLine(const QString& line);

// While a LogCapture lives, every line written by the two functions above is also recorded
// here, so tests can check what was logged. Captures do not nest.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QStringList lines() const;      // systemLog lines
    [[nodiscard]] QStringList errorLines() const; // standardErrorLine lines
    void clear();
};
