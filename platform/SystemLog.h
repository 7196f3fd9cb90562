#pragma once

#include <QString>
#include <QStringList>

// The system log: each plain line goes to syslog (ident "Ormelind") and to stderr.
void systemLog(const QString& line);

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
