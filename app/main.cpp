#include "app/delegate/ApplicationMain.h"

#include "platform/NativeFileName.h"
#include "platform/ResourceFolder.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Qt has taken its own options out of argv; the rest are kept as bytes, since a file name
    // need not be UTF-8.
    NativeFileName::keepProcessArguments(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setDesktopFileName(QStringLiteral("ormelind"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("ormelind"),
                         QIcon(ResourceFolder::path() + QStringLiteral("/icons/ormelind.png"))));
    // The toolkit's own texts (standard buttons, file panels, edit menus) in the user's language.
    auto* toolkitTexts = new QTranslator(&application);
    if (toolkitTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(toolkitTexts);
    // Closing the main window does not quit; the Quit command does.
    QApplication::setQuitOnLastWindowClosed(false);
    return applicationMain();
}
