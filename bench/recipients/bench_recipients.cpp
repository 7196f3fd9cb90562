// Writes an address book of 10,000 persons with 30,000 numbers in all (one .vcf file, names
// with and without diacritics, nicknames and groups) into a temporary XDG data folder, starts
// the application's main window on it and types into the recipient field, key by key: names,
// parts of names, numbers, each typed letter by letter and erased again. For every keystroke it
// measures the whole answer of the running widget: the key event with the search, the first-hit
// selection and the result list's layout, then the synchronous repaint of the list's window.
// Finally a burst of keys posted at once checks that none is lost and the list shows the last
// text.
#include "app/addressbook/PhoneBook.h"
#include "app/delegate/AppDelegate.h"
#include "app/models/PhoneEntriesController.h"
#include "app/roles/RecipientField.h"
#include "app/views/ResultChildWindow.h"
#include "app/views/SearchResultView.h"
#include "app/views/TokenSearchField.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <vector>

namespace {

const QStringList kFirstNames = {
    "Anna",  "Andreas", "Anneliese", "Bernd",    "Birgit",  "Carla",    "Christian", "Dieter",
    "Doris", "Emil",    "Erika",     "Fatma",    "Felix",   "Gabriele", "Günter",    "Hannah",
    "Heinz", "Ines",    "Jürgen",    "Jana",     "Karl",    "Katrin",   "Lena",      "Lukas",
    "Maria", "Markus",  "Nina",      "Norbert",  "Olga",    "Otto",     "Paula",     "Peter",
    "Renée", "Rolf",    "Sabine",    "Stefan",   "Tanja",   "Thomas",   "Ursula",    "Uwe",
    "Vera",  "Volker",  "Wiebke",    "Wolfgang", "Yasemin", "Zoë"};
const QStringList kSyllables = {"ber",   "gen",  "mül", "ler",  "schmidt", "wag",  "ner",   "hof",
                                "mann",  "berg", "lin", "dahl", "kö",      "nig",  "stein", "weiß",
                                "fisch", "er",   "bau", "meis", "ter",     "hart", "wig",   "an",
                                "nen",   "ro",   "sé",  "lang", "kurz",    "feld"};

QString lastName(QRandomGenerator& random)
{
    QString name;
    const int parts = 2 + int(random.bounded(2));
    for (int i = 0; i < parts; ++i)
        name += kSyllables.at(int(random.bounded(kSyllables.size())));
    name[0] = name[0].toUpper();
    return name;
}

QByteArray addressBook(int numbers)
{
    QRandomGenerator random(20240517);
    QByteArray cards;
    int written = 0;
    for (int person = 0; written < numbers; ++person) {
        const QString first = kFirstNames.at(int(random.bounded(kFirstNames.size())));
        const QString last = lastName(random);
        QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p%1\r\nN:%2;%3;;;\r\n")
                           .arg(person)
                           .arg(last, first);
        if (person % 7 == 0)
            card += QStringLiteral("ORG:%1 GmbH\r\n").arg(lastName(random));
        if (person % 5 == 0)
            card += QStringLiteral("NICKNAME:%1\r\n").arg(first.left(3) + QStringLiteral("i"));
        card += QStringLiteral("CATEGORIES:Group %1\r\n").arg(person % 23);
        const int count = std::min(numbers - written, 1 + person % 5); // 1..5, 3 on average
        for (int n = 0; n < count; ++n) {
            const char* type = n == 0 ? "CELL" : n == 1 ? "WORK" : n == 2 ? "HOME" : "WORK,FAX";
            const quint32 digits = 1000000 + random.bounded(8999999);
            card += n % 2 == 0 ? QStringLiteral("TEL;TYPE=%1:+49 %2 %3\r\n")
                                     .arg(QLatin1String(type))
                                     .arg(30 + random.bounded(900))
                                     .arg(digits)
                               : QStringLiteral("TEL;TYPE=%1:0%2 %3\r\n")
                                     .arg(QLatin1String(type))
                                     .arg(30 + random.bounded(900))
                                     .arg(digits);
        }
        written += count;
        card += QStringLiteral("END:VCARD\r\n");
        cards += card.toUtf8();
    }
    return cards;
}

// The main thread's own processor time: on a busy machine the wall time also counts the time
// other processes held the processor.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    const int numbers = argc > 1 ? std::max(1, atoi(argv[1])) : 30000;
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("calnivo"));
    QApplication::setApplicationName(QStringLiteral("Ormelind"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    KeychainAccess::setStore(std::make_shared<InMemoryKeychain>());

    const QString contacts = home.filePath(QStringLiteral("data/contacts"));
    QDir().mkpath(contacts);
    QFile file(contacts + QStringLiteral("/book.vcf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(addressBook(numbers)) < 0)
        return 1;
    file.close();

    AppDelegate app;
    app.window->resize(1100, 700);
    app.window->show();
    app.window->activateWindow();
    if (!QTest::qWaitForWindowExposed(app.window))
        return 1;
    QElapsedTimer bind;
    bind.start();
    app.setupPhoneTokens();
    // The address book is read off the main thread; the list fills in when it is done.
    while (app.recipientField()->phoneEntriesController()->contentCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("mirror: %lld numbers, binding %lld ms\n",
                qlonglong(app.recipientField()->phoneEntriesController()->contentCount()),
                qlonglong(bind.elapsed()));

    ResultChildWindow* list = app.O_callNumberTextField->childWindow();
    TokenSearchField* field = app.O_callNumberTextField;
    QLineEdit* editor = field->fieldEditor();
    editor->setFocus();

    const QStringList words = {"anna",   "müller", "muller", "berg",          "ste",     "jürgen",
                               "zoe",    "030 12", "0171",   "+49 30",        "group 1", "gmbh",
                               "hannah", "peter",  "rené",   "wolfgang lang", "x",       "ann"};
    std::vector<double> allCpu;
    std::vector<double> all;
    std::vector<double> firstRound; // no earlier word's hits kept
    std::vector<double> typing;
    std::vector<double> erasing;
    int round = 0;
    int maxHits = 0;
    int listShown = 0;
    int paints = 0;
    int keysPainted = 0;
    QObject::connect(list->searchResultView(), &SearchResultView::didDraw, [&] { ++paints; });
    const auto measure = [&](auto&& key, std::vector<double>& into) {
        // The event loop's turn between two keys: windows shown get mapped and exposed.
        QApplication::processEvents();
        const int paintsBefore = paints;
        QElapsedTimer timer;
        const double cpuStart = threadMilliseconds();
        timer.start();
        key();
        // The list's paint, as the event loop delivers it after the key.
        QApplication::sendPostedEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        allCpu.push_back(threadMilliseconds() - cpuStart);
        if (list->isVisible())
            ++listShown;
        if (paints > paintsBefore)
            ++keysPainted;
        into.push_back(ms);
        all.push_back(ms);
        if (round == 0)
            firstRound.push_back(ms);
        maxHits = std::max(maxHits, app.recipientField()->phoneEntriesController()->count());
    };
    for (round = 0; round < 3; ++round) {
        for (const QString& word : words) {
            for (const QChar c : word)
                measure(
                    [&] {
                        // Any character, as an input method would deliver it.
                        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                        QApplication::sendEvent(editor, &press);
                        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                        QApplication::sendEvent(editor, &release);
                    },
                    typing);
            for (int i = 0; i < word.size(); ++i)
                measure([&] { QTest::keyClick(editor, Qt::Key_Backspace); }, erasing);
        }
    }
    const auto report = [](const char* what, const std::vector<double>& values) {
        std::printf("%-22s %5zu keys  median %6.2f ms  p90 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
                    what, values.size(), percentile(values, 0.5), percentile(values, 0.9),
                    percentile(values, 0.99), *std::max_element(values.begin(), values.end()));
    };
    report("typing a letter", typing);
    report("erasing a letter", erasing);
    report("first round", firstRound);
    report("every keystroke", all);
    report("every keystroke (cpu)", allCpu);
    std::printf("largest hit list: %d; list open after %d of %zu keys, painted after %d\n", maxHits,
                listShown, all.size(), keysPainted);

    // A burst of keys posted at once: all arrive, and the list shows the last text.
    editor->clear();
    field->setStringValue(QString());
    const QString burst = QStringLiteral("stein");
    for (const QChar c : burst) {
        QApplication::postEvent(editor,
                                new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
        QApplication::postEvent(editor,
                                new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
    }
    QApplication::processEvents();
    const Predicate expected = app.searchPredicateForSearchString(burst);
    const bool latest =
        field->typedText() == burst &&
        app.recipientField()->phoneEntriesController()->filterPredicate() == expected;
    std::printf("burst of %lld keys: text \"%s\", list of the last text: %s\n",
                qlonglong(burst.size()), qPrintable(field->typedText()), latest ? "yes" : "NO");

    // Huge texts pasted and set: the paste (or the set) and one key typed after it.
    const QString digits(4 * 1024 * 1024, QLatin1Char('7'));
    QString numberList;
    while (numberList.size() < 4 * 1024 * 1024)
        numberList += QStringLiteral("030 1234,");
    for (const auto& [what, text, paste] : {std::tuple{"4 MB number pasted", digits, true},
                                            std::tuple{"4 MB number set", digits, false},
                                            std::tuple{"4 MB of numbers pasted", numberList, true},
                                            std::tuple{"4 MB of numbers set", numberList, false}}) {
        field->setStringValue(QString());
        QApplication::clipboard()->setText(text);
        QElapsedTimer timer;
        timer.start();
        if (paste)
            QTest::keySequence(editor, QKeySequence::Paste);
        else
            field->setStringValue(text);
        QApplication::sendPostedEvents();
        const double takeMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        QTest::keyClick(editor, Qt::Key_5);
        QApplication::sendPostedEvents();
        std::printf("%-24s %8.1f ms, then a key %6.2f ms (%lld tokens, %lld characters typed)\n",
                    what, takeMs, double(timer.nsecsElapsed()) / 1e6,
                    qlonglong(field->tokens().size()), qlonglong(field->typedText().size()));
    }
    return latest ? 0 : 2;
}
