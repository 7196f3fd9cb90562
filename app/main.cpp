#include "app/delegate/ApplicationMain.h"

#include "platform/ResourceFolder.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setDesktopFileName(QStringLiteral("ormelind"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("ormelind"), QIcon(ResourceFolder::path() + QStringLiteral("/icons/ormelind.png"))));
    // The toolkit's own texts (standard buttons, file panels, edit menus) in the user's language.
    auto* toolkitTexts = new QTranslator(&application);
    if (toolkitTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(toolkitTexts);
    // Closing the main window does not quit; the Quit command does.
    QApplication::setQuitOnLastWindowClosed(false);
    return applicationMain();
}
