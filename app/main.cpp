#include "app/delegate/ApplicationMain.h"

#include "platform/ResourceFolder.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setDesktopFileName(QStringLiteral("ormelind"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("ormelind"), QIcon(ResourceFolder::path() + QStringLiteral("/icons/ormelind.png"))));
    // Closing the main window does not quit; the Quit command does.
    QApplication::setQuitOnLastWindowClosed(false);
    return applicationMain();
}
