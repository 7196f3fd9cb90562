// Documents, numbers and command lines handed over by other programs: the scripting interface
// and later starts of the program. They are kept until start-up has finished (its new-fax
// reset would throw a document away), then carried out in the order they came; a burst is
// coalesced, since each hand-over resets the fax and only the last one's result would stay.
#include "app/delegate/AppDelegate.h"

#include "app/delegate/OBFaxCommand.h"
#include "platform/SystemLog.h"

#include <QTimer>

void AppDelegate::handOverCommand(const QString& code, const QString& directParameter,
                                  const QVariantMap& arguments)
{
    const QVariant number = arguments.value(QStringLiteral("numb"));
    QString description = QStringLiteral("'%1' %2").arg(logField(code), logField(directParameter));
    if (number.isValid())
        description += QStringLiteral(" (number %1)").arg(logField(number.toString()));
    handOver(description, [code, directParameter, arguments] {
        OBFaxCommand(code, code, directParameter, arguments).performDefaultImplementation();
    });
}

void AppDelegate::handOverCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    handOver(QStringLiteral("command line %1").arg(arguments.mid(1).join(QLatin1Char(' '))),
             [this, arguments, workingDirectory] {
                 // A later start brings the main window back (the desktop's form of reopening
                 // it from the application menu).
                 showMainWindow();
                 handleCommandLine(arguments, workingDirectory);
             });
}

qsizetype AppDelegate::pendingHandOverCount() const
{
    return m_handOvers.size();
}

void AppDelegate::handOver(const QString& description, std::function<void()> action)
{
    m_handOvers.append({description, std::move(action)});
    scheduleHandOvers();
}

void AppDelegate::scheduleHandOvers()
{
    // Before start-up has finished, hand-overs only wait; start-up schedules them.
    if (!_didLaunch || m_handOversScheduled || m_handOvers.isEmpty())
        return;
    m_handOversScheduled = true;
    // On the next turn, so that everything that arrived meanwhile is carried out together.
    QTimer::singleShot(0, this, [this] { carryOutHandOvers(); });
}

void AppDelegate::carryOutHandOvers()
{
    m_handOversScheduled = false;
    QList<HandOver> batch;
    batch.swap(m_handOvers);
    if (batch.isEmpty())
        return;
    for (qsizetype i = 0; i + 1 < batch.size(); ++i)
        systemLog(
            QStringLiteral("Hand-over superseded by a later one: %1").arg(batch.at(i).description));
    batch.constLast().action();
}
