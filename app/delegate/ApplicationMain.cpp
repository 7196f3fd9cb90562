#include "app/delegate/ApplicationMain.h"

#include "app/delegate/AppDelegate.h"
#include "core/render/VLPDFGenerator.h"
#include "platform/NativeFileName.h"
#include "platform/SystemLog.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

// The second half of start-up must not run before the window is on screen, nor wait forever
// for a paint that a hidden or minimised window never gets.
constexpr int kStartWithoutPaintMs = 2000;

class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(QWidget* window, std::function<void()> painted)
        : QObject(window), m_painted(std::move(painted))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kStartWithoutPaintMs, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After this paint has reached the screen.
            QTimer::singleShot(0, this, [this] { fire(); });
        }
        return false;
    }

private:
    void fire()
    {
        if (!m_painted)
            return;
        auto painted = std::move(m_painted);
        m_painted = nullptr;
        painted();
    }

    std::function<void()> m_painted;
};

} // namespace

int applicationMain(const std::function<void(QWidget* mainWindow)>& onFirstPaint)
{
    // Arguments are read by the document intake (handleCommandLine), of this start or,
    // through the running instance, of a later one; "--" before a path is accepted there.
    const QStringList arguments = NativeFileName::processArguments();
    QString workingDirectory = NativeFileName::currentDirectory();
    if (workingDirectory.isEmpty())
        workingDirectory = QDir::currentPath();

    SingleInstance instance;
    switch (instance.start(arguments, workingDirectory)) {
    case SingleInstance::Outcome::Forwarded:
        return 0;
    case SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "ormelind: another instance runs but did not answer: %s\n",
                     qPrintable(instance.errorMessage()));
        return 1;
    case SingleInstance::Outcome::OwnedByOtherUser:
        // What the user asked for is done here rather than refused: the files and numbers of
        // the command line stay in this process, and only the hand-over to later starts is lost.
        systemLog(QStringLiteral("%1 This start runs on its own and hands nothing over.")
                      .arg(instance.errorMessage()));
        break;
    case SingleInstance::Outcome::NoSessionBus:
        systemLog(QStringLiteral("No D-Bus session bus: a further start of the program opens a "
                                 "window of its own"));
        break;
    case SingleInstance::Outcome::Registered:
        break;
    }

    AppDelegate delegate;
    // A later start hands over its command line; one that comes before start-up has finished
    // waits for it.
    QObject::connect(&instance, &SingleInstance::commandLineReceived, &delegate,
                     &AppDelegate::handOverCommandLine);

    QWidget* mainWindow = delegate.window;
    new FirstPaintWatcher(mainWindow,
                          [&delegate, mainWindow, onFirstPaint, arguments, workingDirectory] {
                              if (onFirstPaint)
                                  onFirstPaint(mainWindow);
                              delegate.applicationDidFinishLaunching();
                              // After start-up, so that a document named here is not reset by the
                              // new fax that start-up opens.
                              delegate.handleCommandLine(arguments, workingDirectory);
                          });
    // Renderings still running give up their pages once the event loop has ended, so the
    // program does not linger after Quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                     [] { VLPDFGenerator::cancelRenderings(); });
    mainWindow->show();
    return QApplication::exec();
}
