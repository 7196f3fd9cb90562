#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

int runRecipientTests(int argc, char** argv);
int runResultListTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Never the user's own address book or settings, even outside tests/run-isolated; numbers
    // in German national form.
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Germany));
    int status = runResultListTests(argc, argv);
    status |= runRecipientTests(argc, argv);
    return status;
}
