#include "app/delegate/AppDelegate.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setDesktopFileName(QStringLiteral("ormelind"));
    // Closing the main window does not quit; the Quit command does.
    QApplication::setQuitOnLastWindowClosed(false);

    AppDelegate delegate;
    delegate.window->show();
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
