#pragma once

#include "app/workflow/TWPDFServices.h"

#include "platform/ResourceFolder.h"

#include <QFileInfo>
#include <QMutex>
#include <QStringList>

// Stands in for CUPS's clients (lpstat, lpadmin, pkexec) while it lives: one queue that exists
// or not, the user's rights, and what the desktop's authorisation answers. The queue's
// description is the build's own.
class FakeCupsClients
{
public:
    FakeCupsClients()
    {
        TWPDFServices::SystemPrograms programs = TWPDFServices::SystemPrograms::installed();
        programs.description = ResourceFolder::path() + QStringLiteral("/ormelind.ppd");
        TWPDFServices::setSystemProgramsForTesting(programs);
        TWPDFServices::setCommandRunnerForTesting(
            [this](const QString& program, const QStringList& arguments) {
                return run(program, arguments);
            });
    }
    ~FakeCupsClients()
    {
        TWPDFServices::setCommandRunnerForTesting({});
        TWPDFServices::setSystemProgramsForTesting(std::nullopt);
    }
    FakeCupsClients(const FakeCupsClients&) = delete;
    FakeCupsClients& operator=(const FakeCupsClients&) = delete;

    bool queueExists = false;
    bool running = true;       // cupsd answers
    bool hasRights = true;     // lpadmin works with the user's own rights
    bool promptGrants = false; // the authorisation dialog is answered with a password
    QStringList calls;         // program's file name and arguments of each call, joined by '|'

private:
    TWPDFServices::CommandResult run(const QString& path, const QStringList& arguments)
    {
        QMutexLocker lock(&m_mutex);
        const QString program = QFileInfo(path).fileName();
        calls.append((QStringList{program} + arguments).join(QLatin1Char('|')));
        if (!running)
            return {true, 1,
                    program + QStringLiteral(": Unable to connect to server: Connection refused")};
        if (program == QLatin1String("lpstat"))
            return queueExists
                       ? TWPDFServices::CommandResult{true, 0,
                                                      QStringLiteral(
                                                          "device for Ormelind: ormelind:/")}
                       : TWPDFServices::CommandResult{
                             true, 1,
                             QStringLiteral("lpstat: Invalid destination name in list "
                                            "\"Ormelind\".")};
        if (program == QLatin1String("pkexec")) {
            if (!promptGrants)
                return {true, 126,
                        QStringLiteral("Error executing command as another user: "
                                       "Request dismissed")};
            return administer(arguments.mid(1));
        }
        if (!hasRights)
            return {true, 1, QStringLiteral("lpadmin: Forbidden")};
        return administer(arguments);
    }

    TWPDFServices::CommandResult administer(const QStringList& arguments)
    {
        if (arguments.value(0) == QLatin1String("-x")) {
            if (!queueExists)
                return {true, 1, QStringLiteral("lpadmin: The printer or class does not exist.")};
            queueExists = false;
        } else {
            queueExists = true;
        }
        return {true, 0, {}};
    }

    QMutex m_mutex;
};
