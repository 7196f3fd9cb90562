/*
 * Writes log lines to syslog and stderr, with a mutex-guarded set of statics that a LogCapture
 * switches into recording. systemLog escapes and cuts its text and opens syslog on first use.
 * standardErrorLine writes its line unescaped. Both record the line while a capture is on. A
 * capture clears the recorded lines when it is built and when it is destroyed, so two captures
 * alive at once would clear each other's lines.
 */
#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <syslog.h>

namespace {

// Guards the capture flag and both recorded lists.
QMutex s_mutex;
bool s_capturing = false;
QStringList s_lines;
QStringList s_errorLines;

void writeStderr(const QByteArray& utf8)
{
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Only the first `maximum` characters are kept, but escaping can make the result longer. For
// example, 1000 ESC characters become 4000 characters of "\x1b", plus the length note.
QString escaped(const QString& text, qsizetype maximum)
{
    QString result;
    const qsizetype length = std::min(text.size(), maximum);
    result.reserve(length + 8);
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            result += QLatin1String("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f ||
                 c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    // For example, systemLog on a 1500-character text keeps 1000 escaped characters, followed by
    // "… (1500 characters)".
    if (text.size() > maximum)
        result += QStringLiteral("… (%1 characters)").arg(text.size());
    return result;
}

} // namespace

QString logField(const QString& text, qsizetype maximum)
{
    return escaped(text, maximum);
}

void systemLog(const QString& text)
{
    const QString line = escaped(text, kMaxLogLine);
    const QByteArray utf8 = line.toUtf8();
    {
        QMutexLocker lock(&s_mutex);
        // A function-local static, so openlog runs only on the first call in the process.
        static const bool opened = [] {
            openlog("Ormelind", LOG_PID, LOG_USER);
            return true;
        }();
        Q_UNUSED(opened);
        if (s_capturing)
            s_lines.append(line);
    }
    // Both outputs are written after the lock is released, so lines from two threads may reach
    // syslog, stderr and the capture in different orders.
    syslog(LOG_NOTICE, "%s", utf8.constData());
    writeStderr(utf8);
}

void standardErrorLine(const QString& line)
{
    {
        QMutexLocker lock(&s_mutex);
        if (s_capturing)
            s_errorLines.append(line);
    }
    writeStderr(line.toUtf8());
}

LogCapture::LogCapture()
{
    QMutexLocker lock(&s_mutex);
    s_capturing = true;
    s_lines.clear();
    s_errorLines.clear();
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&s_mutex);
    s_capturing = false;
    s_lines.clear();
    s_errorLines.clear();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&s_mutex);
    return s_lines;
}

QStringList LogCapture::errorLines() const
{
    QMutexLocker lock(&s_mutex);
    return s_errorLines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&s_mutex);
    s_lines.clear();
    s_errorLines.clear();
}
