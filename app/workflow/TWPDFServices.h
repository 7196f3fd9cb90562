#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The print-dialog workflow: the CUPS print queue "Ormelind", which every program's print
// dialog lists and whose backend hands each job's PDF to its owner's Ormelind. Whether the
// queue exists, adding it and removing it, through CUPS's own clients (lpstat, lpadmin) with
// fixed argument vectors. The calls wait for CUPS: run them off the main thread where a window
// must stay responsive.
class TWPDFServices
{
public:
    TWPDFServices() = delete;

    static constexpr const char* kQueueName = "Ormelind";
    static constexpr const char* kDeviceUri = "ormelind:/";

    enum class Authorisation
    {
        WithoutPrompt, // the user's own rights only (start-up)
        MayPrompt,     // where they are missing, the desktop's authorisation asks (a button)
    };

    // RealHomeDirectory().
    [[nodiscard]] static QString realHomeDirectory();

    // Whether CUPS has the queue "Ormelind".
    [[nodiscard]] static bool isPDFServiceInstalled();

    // Adds the queue. On failure `problem` (when given) says why in one line, for the user.
    static bool installPDFService(Authorisation authorisation, QString* problem = nullptr);

    // Removes the queue; true only when it was there and is gone.
    static bool uninstallPDFService(Authorisation authorisation = Authorisation::WithoutPrompt,
                                    QString* problem = nullptr);

    // Why the last install or removal of this process failed; empty after a success.
    [[nodiscard]] static QString lastProblem();

    struct CommandResult
    {
        bool started = false;
        int exitCode = -1;
        QString output; // standard output and error
    };
    using CommandRunner =
        std::function<CommandResult(const QString& program, const QStringList& arguments)>;

    // The programs run and the queue's description handed to them. Always the fixed places of
    // the system, and the description in the resource folder of the running executable's own
    // installation (its place from the kernel), never a search of PATH nor the environment's
    // resource folder: lpadmin may run as root.
    struct SystemPrograms
    {
        QString lpstat;
        QString lpadmin;
        QString pkexec;
        QString description; // ormelind.ppd
        [[nodiscard]] static SystemPrograms installed();
    };

    // Tests name programs and a description of their own; nullopt restores the installed ones.
    static void setSystemProgramsForTesting(std::optional<SystemPrograms> programs);

    // Tests stand in for CUPS's clients (the runner gets each program's full path); an empty
    // runner restores the real ones.
    static void setCommandRunnerForTesting(CommandRunner runner);
};
