/*
 * Runs the print backend executable as a child process the way the CUPS scheduler would, and
 * checks its exit code, its standard error lines, the file it leaves in the owner's delivery
 * folder and the script command it sends. initTestCase starts a private dbus-daemon whose socket
 * sits in the test's runtime folder and registers a ScriptingService on it, so the test process
 * receives the backend's call. init then clears the recorded commands and the delivery folder and
 * takes the bus name again before every test. runBackend keeps the event loop running while the
 * child runs, so the service can answer that call. Small PDFs of known page widths, read back with
 * qpdf, show how documents of one job are joined, and the root-only tests build runtime folders
 * owned by the user nobody.
 */
#include "platform/scripting/ScriptingService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The bus name the backend calls. init registers it on the test's connection before each test, and
// some tests release it to play a missing or hung receiver.
const QString kServiceName = QStringLiteral("com.calnivo.Ormelind");

// Only the header and the end marker resemble a PDF; there are no page objects. The tests that use
// it only need the bytes to pass through unchanged or to be seen as a PDF.
QByteArray threePagePdfLike()
{
    return QByteArrayLiteral("%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n");
}

// A real PDF whose pages tell themselves apart by their widths.
QByteArray pdfOfPageWidths(const QList<int>& widths)
{
    // Objects are numbered from 1 in the order they are appended: catalog 1, page tree 2, pages
    // from 3. For widths {101, 102} that gives objects 1 to 4, Kids "3 0 R 4 0 R ", "xref\n0 5"
    // and "/Size 5".
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // The offset is taken before the object is written, and the object's number is the count after
    // appending, so the first object gets number 1 at the offset where it starts.
    auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    // Page references start at 3 because the catalog and the page tree take objects 1 and 2.
    for (qsizetype i = 0; i < widths.size(); ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(widths.size()) +
           " >>");
    for (const int width : widths)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) +
               " 200] >>");
    // The cross-reference table's own offset, which startxref must name.
    const qsizetype xref = pdf.size();
    // Entry 0 is the free head of the list; each following entry is a 20-byte line (ten-digit
    // offset, space, five-digit generation, " n", space, newline), as the table format requires.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Size " + QByteArray::number(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The widths of a PDF's pages in order; empty when it is no readable PDF.
QList<int> pageWidths(const QByteArray& pdf)
{
    QList<int> widths;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // The name given here only labels qpdf's messages; the bytes come from memory.
        document.processMemoryFile("delivered", pdf.constData(), size_t(pdf.size()));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages())
            widths.append(int(page.getMediaBox().getArrayItem(2).getNumericValue()));
    } catch (const std::exception&) {
        // qpdf throws on input it cannot parse, so an unreadable job compares as an empty list. A
        // readable PDF with no pages also gives an empty list.
        return {};
    }
    return widths;
}

// Owns nothing but takes every call and never answers: a hung Ormelind, or any program that
// holds its bus name.
class SilentObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // Setting a delayed reply and returning true means the message counts as handled and QtDBus
    // sends no automatic reply or error, so the caller waits until its own call times out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        message.setDelayedReply(true); // and never given
        return true;
    }
};

// Empty when the running uid has no password entry.
QString currentUserName()
{
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

struct Outcome
{
    // Stays -1 when the backend did not finish in time or did not exit normally.
    int exitCode = -1;
    QString errors; // standard error
};

// A socket owned by `uid` where the runtime folder's bus would be, with no bus behind it.
void placeDeadBus(const QString& runtime, uid_t uid, gid_t gid)
{
    // The same "<runtime>/bus" path the test's bus configuration listens on, so the backend looks
    // exactly here.
    const QByteArray busPath = QFile::encodeName(runtime + QStringLiteral("/bus"));
    // The socket is bound, which creates the socket file, but it never listens and is closed at
    // once. The file stays behind, and connecting to it is refused.
    const int notABus = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, busPath.constData(), size_t(busPath.size()) + 1);
    // A failed QCOMPARE returns only from this helper, which is why the callers check
    // QTest::currentTestFailed afterwards.
    QCOMPARE(::bind(notABus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(notABus);
    // The socket file must belong to the job's owner, like the rest of that owner's runtime
    // folder.
    QCOMPARE(::chown(busPath.constData(), uid, gid), 0);
}

} // namespace

// Each run of the backend is as CUPS makes it: job-id user title copies options [file], the
// document on standard input when no file is named. The owner's "runtime folder" and session
// bus are the test's own; the test itself plays Ormelind on that bus.
class TestPrintBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void deliversJob_data();
    void deliversJob();
    void refusesJob_data();
    void refusesJob();
    void namesTheCopyByTheTitle_data();
    void namesTheCopyByTheTitle();
    void joinsDocumentsOfOneJob_data();
    void joinsDocumentsOfOneJob();
    void refusesUnreadableDocumentOfJob();
    void silentOrmelindDoesNotHoldTheQueue();
    void becomesTheOwner();
    void dropsTheSchedulersGroups();

private:
    // Starts one backend run and blocks until it ends. runtimeRoot becomes the folder under which
    // the backend looks for "<uid>".
    Outcome runBackend(const QStringList& arguments, const QByteArray& standardInput,
                       const QString& runtimeRoot);
    // "<runtime root>/<uid>", the layout the backend is given through its environment.
    QString runtimeFolder() const { return m_runtimeRoot + u'/' + QString::number(getuid()); }
    QString deliveryFolder() const { return runtimeFolder() + QStringLiteral("/ormelind-print"); }
    QStringList deliveredFiles() const
    {
        // Hidden and system entries count too, so a leftover dot file or socket shows up in the
        // tests' emptiness checks.
        return QDir(deliveryFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Holds the runtime root, the work folder and the bus configuration, and is removed when the
    // test object goes.
    QTemporaryDir m_root;
    QString m_runtimeRoot;
    QString m_workFolder;
    // Kept so silentOrmelindDoesNotHoldTheQueue can open a second connection to the same bus.
    QString m_busAddress;
    QProcess m_busDaemon;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<ScriptingService> m_service;
    // Every command the service receives, in order of arrival; init clears it, so each test sees
    // only its own backend's calls.
    QList<ScriptCommand> m_commands;
};

void TestPrintBackend::initTestCase()
{
    QVERIFY(m_root.isValid());
    // ORMELIND_BACKEND_PATH is fixed at build time and names the executable every run starts.
    QVERIFY(QFileInfo(QStringLiteral(ORMELIND_BACKEND_PATH)).isExecutable());
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("needs dbus-daemon (package dbus)");
    m_runtimeRoot = m_root.filePath(QStringLiteral("run"));
    m_workFolder = m_root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(runtimeFolder()) && QDir().mkpath(m_workFolder));
    // Owner-only access (0700), like a real per-user runtime folder.
    QVERIFY(QFile::setPermissions(
        runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // A session bus at "<runtime>/bus" that can start nothing.
    const QString config = m_root.filePath(QStringLiteral("bus.conf"));
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(runtimeFolder())
            .toUtf8());
    configFile.close();
    // --print-address=1 writes the bus address to the daemon's standard output, which is read
    // below.
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config,
                       QStringLiteral("--print-address=1")});
    QVERIFY(m_busDaemon.waitForStarted());
    // The address line may take a while on a slow machine; the 20-second wait covers the daemon's
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(m_busDaemon.canReadLine(), 20000);
    const QString address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    m_busAddress = address;

    // A named connection, so cleanupTestCase can drop it by that name.
    m_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("print-test")));
    QVERIFY(m_bus->isConnected());
    // The service only records commands; the tests then check the code, arguments and path the
    // backend sent.
    m_service = std::make_unique<ScriptingService>(
        [this](const ScriptCommand& command) { m_commands.append(command); });
    QVERIFY(m_service->registerOn(*m_bus));
}

void TestPrintBackend::cleanupTestCase()
{
    // The service goes first, while its connection still exists, then the connection, then the
    // daemon.
    m_service.reset();
    if (m_bus)
        QDBusConnection::disconnectFromBus(QStringLiteral("print-test"));
    m_busDaemon.terminate();
    m_busDaemon.waitForFinished();
}

void TestPrintBackend::init()
{
    m_commands.clear();
    QDir(deliveryFolder()).removeRecursively();
    // Taken again every time because refusesJob and silentOrmelindDoesNotHoldTheQueue give the
    // name up.
    QVERIFY(m_bus->registerService(kServiceName));
}

Outcome TestPrintBackend::runBackend(const QStringList& arguments, const QByteArray& standardInput,
                                     const QString& runtimeRoot)
{
    QProcess backend;
    // Built empty, so no session bus address, home or runtime variable of the test reaches the
    // backend; it must find the bus through the runtime root alone.
    QProcessEnvironment environment;
    // What CUPS hands a backend, and no session of the caller's.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("DEVICE_URI"), QStringLiteral("ormelind:/"));
    environment.insert(QStringLiteral("PRINTER"), QStringLiteral("Ormelind"));
    environment.insert(QStringLiteral("ORMELIND_BACKEND_RUNTIME_ROOT"), runtimeRoot);
    backend.setProcessEnvironment(environment);
    // Any command run from a job's text would create RAN here, which is where the tests look for
    // it.
    backend.setWorkingDirectory(m_workFolder);
    // The spy is connected before start, so a backend that ends at once is still caught.
    QSignalSpy finished(&backend, &QProcess::finished);
    backend.start(QStringLiteral(ORMELIND_BACKEND_PATH), arguments);
    backend.write(standardInput);
    // Closing standard input gives the backend end-of-file; without it a backend reading its job
    // from stdin would wait forever.
    backend.closeWriteChannel();
    // The event loop runs while waiting: this process answers the backend's call.
    if (!finished.wait(60000))
        return {};
    // A crash gives -1, so no test mistakes it for an exit code of 0 or 1.
    return {backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1,
            QString::fromUtf8(backend.readAllStandardError())};
}

void TestPrintBackend::deliversJob_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("fileName"); // empty: the job comes on standard input

    // Quotes, command substitution, pipes and background markers: if any text reached a shell, a
    // file named RAN would appear.
    const QString shell = QStringLiteral("\"quoted' $(touch RAN) `touch RAN`; touch RAN | x & y");
    QTest::newRow("quotes and command substitution")
        << shell << QStringLiteral("media=A4 title='$(touch RAN)' x=\"`touch RAN`\"")
        << QStringLiteral("job \"$(touch RAN)\" 'x'.pdf");
    // Embedded newlines followed by status prefixes try to forge lines of their own on the
    // backend's standard error.
    QTest::newRow("newlines") << QStringLiteral("Letter\nERROR: forged\nATTR: marker-levels=1")
                              << QStringLiteral("a=b\nERROR: forged")
                              << QStringLiteral("line\nbreak.pdf");
    // 200 characters plus ".pdf" gives a 204-character file name, long but still one path
    // component.
    QTest::newRow("300 characters")
        << QString(300, u'T') << QString(300, u'o') << QString(200, u'f') + QStringLiteral(".pdf");
    // No file name, so the document goes to standard input, with the shell text as title and
    // options.
    QTest::newRow("standard input") << shell << shell << QString();
    // Leading dashes and dot segments that could pass for options or climb out of a folder.
    QTest::newRow("dash and path characters")
        << QStringLiteral("-rf ../../etc/passwd") << QStringLiteral("--help")
        << QStringLiteral("-n ..pdf");
}

void TestPrintBackend::deliversJob()
{
    QFETCH(QString, title);
    QFETCH(QString, options);
    QFETCH(QString, fileName);

    const QByteArray document = threePagePdfLike();
    // CUPS order: job id 42, user, title, copies 1, options; a named spool file becomes the sixth
    // argument.
    QStringList arguments{QStringLiteral("42"), currentUserName(), title, QStringLiteral("1"),
                          options};
    if (!fileName.isEmpty()) {
        QFile spool(m_workFolder + u'/' + fileName);
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write(document);
        spool.close();
        arguments << spool.fileName();
    }
    const Outcome outcome =
        runBackend(arguments, fileName.isEmpty() ? document : QByteArray(), m_runtimeRoot);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    // Stricter than a per-line check: the word ERROR may not appear anywhere, so the forged text
    // in titles and options cannot come through intact.
    QVERIFY2(!outcome.errors.contains(QLatin1String("ERROR")), qPrintable(outcome.errors));

    QCOMPARE(m_commands.size(), 1);
    const ScriptCommand command = m_commands.constFirst();
    // The test expects one command with code "fado", no arguments, and the delivered file's path
    // as its direct parameter.
    QCOMPARE(command.code, QStringLiteral("fado"));
    QVERIFY(command.arguments.isEmpty());
    const QFileInfo handed(command.directParameter);
    QCOMPARE(handed.path(), deliveryFolder());
    QVERIFY2(handed.fileName().startsWith(QLatin1String("job-42-")) &&
                 handed.fileName().endsWith(QLatin1String(".pdf")),
             qPrintable(handed.fileName()));
    QFile delivered(handed.filePath());
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    QCOMPARE(delivered.readAll(), document);
    struct stat fileInfo
    {};
    struct stat folderInfo
    {};
    QCOMPARE(::stat(QFile::encodeName(handed.filePath()).constData(), &fileInfo), 0);
    QCOMPARE(::stat(QFile::encodeName(deliveryFolder()).constData(), &folderInfo), 0);
    // The copy is readable only by its owner and sits in an owner-only folder; 07777 masks off the
    // file-type bits before comparing.
    QCOMPARE(fileInfo.st_mode & 07777, mode_t(0600));
    QCOMPARE(folderInfo.st_mode & 07777, mode_t(0700));
    QCOMPARE(fileInfo.st_uid, getuid());
    // Exactly one entry, so no temporary or partial file is left beside the copy.
    QCOMPARE(deliveredFiles(), QStringList{handed.fileName()});

    // Nothing of the job's text ran, and the spool file is the scheduler's: left alone.
    QVERIFY(!QFileInfo::exists(m_workFolder + QStringLiteral("/RAN")));
    QVERIFY(!QFileInfo::exists(deliveryFolder() + QStringLiteral("/RAN")));
    if (!fileName.isEmpty())
        QVERIFY(QFileInfo::exists(m_workFolder + u'/' + fileName));
}

void TestPrintBackend::refusesJob_data()
{
    // "<me>" is replaced in refusesJob by the name of the user running the test.
    QTest::addColumn<QString>("user"); // "<me>": the user running the test
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("session");
    QTest::addColumn<bool>("ormelindOnBus");
    QTest::addColumn<QString>("message");

    const QByteArray pdf = threePagePdfLike();
    QTest::newRow("empty job") << QStringLiteral("<me>") << QByteArray() << true << true
                               << QStringLiteral("the job is empty");
    QTest::newRow("not a PDF") << QStringLiteral("<me>")
                               << QByteArrayLiteral("Hello\n%!PS-Adobe-3.0\n") << true << true
                               << QStringLiteral("not a PDF document");
    // A user name that does not exist and carries its own forged status lines; the one error line
    // must still stand alone.
    QTest::newRow("unknown user, forged lines")
        << QStringLiteral("nobody-here-\nERROR: forged\nATTR: x=1") << pdf << true << true
        << QStringLiteral("is not a user of this computer");
    // session false points the runtime root at a "none" folder that is never created.
    QTest::newRow("user without a session")
        << QStringLiteral("<me>") << pdf << false << true << QStringLiteral("no running session");
    QTest::newRow("Ormelind not on the bus") << QStringLiteral("<me>") << pdf << true << false
                                             << QStringLiteral("Ormelind is not installed");
}

void TestPrintBackend::refusesJob()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, document);
    QFETCH(bool, session);
    QFETCH(bool, ormelindOnBus);
    QFETCH(QString, message);

    // Released only for this row; init takes the name back before the next test.
    if (!ormelindOnBus)
        QVERIFY(m_bus->unregisterService(kServiceName));
    const QString owner = user == QLatin1String("<me>") ? currentUserName() : user;
    const QString runtimeRoot = session ? m_runtimeRoot : m_root.filePath(QStringLiteral("none"));
    const Outcome outcome = runBackend({QStringLiteral("7"), owner, QStringLiteral("$(touch RAN)"),
                                        QStringLiteral("1"), QString()},
                                       document, runtimeRoot);

    QCOMPARE(outcome.exitCode, 1); // CUPS_BACKEND_FAILED: the queue's policy aborts the job
    // One message for the scheduler, on one line of its own: nothing forged gets through
    // (debug lines only reach the scheduler's debug log).
    const QStringList lines = outcome.errors.split(u'\n', Qt::SkipEmptyParts)
                                  .filter(QRegularExpression(QStringLiteral("^(?!DEBUG: )")));
    QVERIFY2(lines.size() == 1, qPrintable(outcome.errors));
    QVERIFY2(lines.constFirst().startsWith(QLatin1String("ERROR: ")) &&
                 lines.constFirst().contains(message),
             qPrintable(outcome.errors));
    // A refused job sends no command and leaves nothing in the delivery folder, and the title's
    // "$(touch RAN)" must not have run.
    QVERIFY(m_commands.isEmpty());
    QVERIFY2(deliveredFiles().isEmpty(), qPrintable(deliveredFiles().join(u',')));
    QVERIFY(!QFileInfo::exists(m_workFolder + QStringLiteral("/RAN")));
}

// The copy's name carries the job's title (Ormelind shows it), made harmless as a name part.
void TestPrintBackend::namesTheCopyByTheTitle_data()
{
    QTest::addColumn<QByteArray>("title");
    // "job-46-" is 7 characters and the random part 6 more, so the suffix starts at index 13.
    QTest::addColumn<QString>("suffix"); // after "job-46-XXXXXX"

    QTest::newRow("plain") << QByteArrayLiteral("Letter") << QStringLiteral("-Letter.pdf");
    // Slashes and line ends each become an underscore: "../a/b\nc" gives "-.._a_b_c.pdf".
    QTest::newRow("slashes and line ends")
        << QByteArrayLiteral("../a/b\nc") << QStringLiteral("-.._a_b_c.pdf");
    QTest::newRow("standard input") << QByteArrayLiteral("(stdin)") << QStringLiteral(".pdf");
    QTest::newRow("no title") << QByteArray() << QStringLiteral(".pdf");
    // 100 "é" are 200 UTF-8 bytes; keeping 40 of them means 80 bytes, cut on a character boundary.
    QTest::newRow("long, cut between characters")
        << QString(100, QChar(0xe9)).toUtf8()
        << u'-' + QString(40, QChar(0xe9)) + QStringLiteral(".pdf");
    // 79 "x" take 79 bytes and "é" takes bytes 80 and 81; a cut at 80 bytes would split it, so
    // only the 79 "x" remain.
    QTest::newRow("long, cut inside a character")
        << (QString(79, u'x') + QChar(0xe9) + QStringLiteral("yyy")).toUtf8()
        << u'-' + QString(79, u'x') + QStringLiteral(".pdf");
}

void TestPrintBackend::namesTheCopyByTheTitle()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, suffix);

    const Outcome outcome = runBackend({QStringLiteral("46"), currentUserName(),
                                        QString::fromUtf8(title), QStringLiteral("1"), QString()},
                                       threePagePdfLike(), m_runtimeRoot);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    QCOMPARE(m_commands.size(), 1);
    const QString name = QFileInfo(m_commands.constFirst().directParameter).fileName();
    // Checking the length and the tail together pins the random part at exactly six characters.
    QVERIFY2(name.startsWith(QLatin1String("job-46-")) && name.size() == 13 + suffix.size() &&
                 name.mid(13) == suffix,
             qPrintable(name));
}

// The documents of one job come one after another (the queue's filter passes each on): they
// become one fax with every page, in order. One document, even one updated in place (two
// "%%EOF"), goes on unchanged.
void TestPrintBackend::joinsDocumentsOfOneJob_data()
{
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("unchanged");

    // Every page width is unique, so the joined page order shows both which document each page
    // came from and its place in it.
    const QByteArray first = pdfOfPageWidths({101, 102});
    const QByteArray second = pdfOfPageWidths({201});
    const QByteArray third = pdfOfPageWidths({301, 302, 303});
    QTest::newRow("two documents on standard input")
        << first + second << false << QList<int>{101, 102, 201} << false;
    QTest::newRow("three documents in a file, line ends between")
        << first + "\r\n" + second + "\n \n" + third << true
        << QList<int>{101, 102, 201, 301, 302, 303} << false;
    // chopped(1) drops the newline after the second document's "%%EOF".
    QTest::newRow("second document without a final line end")
        << first + second.chopped(1) << false << QList<int>{101, 102, 201} << false;
    QTest::newRow("one document") << third << false << QList<int>{301, 302, 303} << true;
    QByteArray updated = first;
    // lastIndexOf finds "\nxref\n", and the +1 moves past the newline to the offset of "xref"
    // itself, which /Prev must name.
    const QByteArray previousTable = QByteArray::number(first.lastIndexOf("\nxref\n") + 1);
    // The offset where the replacement object 3 will start, written as a ten-digit xref entry.
    const QByteArray changedPage = QByteArray::number(updated.size()).rightJustified(10, '0');
    updated += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 111 200] >>\nendobj\n";
    const QByteArray table = QByteArray::number(updated.size());
    // The update section lists only object 3 ("3 1"), and /Size 5 keeps the original four objects
    // plus the free entry. Reading it, qpdf sees page 1 as 111 wide and page 2 as 102, and the
    // file now holds two "%%EOF".
    updated += "xref\n3 1\n" + changedPage + " 00000 n \ntrailer << /Size 5 /Root 1 0 R /Prev " +
               previousTable + " >>\nstartxref\n" + table + "\n%%EOF\n";
    QTest::newRow("one document updated in place")
        << updated << false << QList<int>{111, 102} << true;
}

void TestPrintBackend::joinsDocumentsOfOneJob()
{
    QFETCH(QByteArray, job);
    QFETCH(bool, asFile);
    QFETCH(QList<int>, widths);
    QFETCH(bool, unchanged);

    QStringList arguments{QStringLiteral("43"), currentUserName(), QStringLiteral("t"),
                          QStringLiteral("1"), QString()};
    if (asFile) {
        // A spool-style name for job 43, document 1, placed in the work folder.
        QFile spool(m_workFolder + QStringLiteral("/d00043-001"));
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write(job);
        spool.close();
        arguments << spool.fileName();
    }
    const Outcome outcome = runBackend(arguments, asFile ? QByteArray() : job, m_runtimeRoot);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    QCOMPARE(m_commands.size(), 1);
    QFile delivered(m_commands.constFirst().directParameter);
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    const QByteArray fax = delivered.readAll();
    QCOMPARE(pageWidths(fax), widths);
    // Byte equality is checked only for single-document jobs; joined jobs are rebuilt and are
    // checked by their page widths alone.
    if (unchanged)
        QCOMPARE(fax, job);
}

// A job whose second document cannot be read fails with a line that says so; nothing is
// handed over or left behind.
void TestPrintBackend::refusesUnreadableDocumentOfJob()
{
    // The second part begins with "%PDF" and ends with "%%EOF", so it is taken as a separate
    // document, but it holds no objects qpdf can read.
    const QByteArray job = pdfOfPageWidths({101}) + "%PDF-1.4\nnot a document at all\n%%EOF\n";
    const Outcome outcome = runBackend({QStringLiteral("44"), currentUserName(),
                                        QStringLiteral("t"), QStringLiteral("1"), QString()},
                                       job, m_runtimeRoot);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QLatin1String("ERROR: document 2 of 2 of the job")),
             qPrintable(outcome.errors));
    QVERIFY(m_commands.isEmpty());
    QVERIFY(deliveredFiles().isEmpty());
}

// The queue serves every user one job at a time: an Ormelind that takes the call and never
// answers does not hold it. The job is delivered, said so, and its copy waits for Ormelind's
// next start.
void TestPrintBackend::silentOrmelindDoesNotHoldTheQueue()
{
    // The test's own connection gives up the name, so a second connection that never answers can
    // take it.
    QVERIFY(m_bus->unregisterService(kServiceName));
    SilentObject silent;
    Outcome outcome;
    {
        // A separate connection, because the test's own connection still carries the real service
        // object at that path.
        QDBusConnection other =
            QDBusConnection::connectToBus(m_busAddress, QStringLiteral("silent"));
        QVERIFY(other.isConnected());
        QVERIFY(other.registerVirtualObject(QStringLiteral("/Ormelind/Scripting"), &silent));
        QVERIFY(other.registerService(kServiceName));
        // The run only comes back within runBackend's 60 seconds if the backend stops waiting for
        // an answer that never arrives.
        outcome = runBackend({QStringLiteral("45"), currentUserName(), QStringLiteral("t"),
                              QStringLiteral("1"), QString()},
                             pdfOfPageWidths({101}), m_runtimeRoot);
        other.unregisterObject(QStringLiteral("/Ormelind/Scripting"));
        QVERIFY(other.unregisterService(kServiceName));
    }
    // Called after the block, once the scoped connection object has been destroyed.
    QDBusConnection::disconnectFromBus(QStringLiteral("silent"));

    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errors));
    QVERIFY2(outcome.errors.contains(QLatin1String("INFO: Delivered")), qPrintable(outcome.errors));
    QVERIFY(!outcome.errors.contains(QLatin1String("ERROR")));
    const QStringList files = deliveredFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.constFirst().startsWith(QLatin1String("job-45-")), qPrintable(files.join(u',')));
    QFile delivered(deliveryFolder() + u'/' + files.constFirst());
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    QCOMPARE(delivered.readAll(), pdfOfPageWidths({101}));
    // The recording service did not hold the name during this run, so no command reached it; the
    // copy in the folder is all that remains.
    QVERIFY(m_commands.isEmpty());
}

// Run as root (as CUPS runs it), the backend becomes the job's owner before it touches the
// owner's runtime folder: what it makes there is the owner's.
void TestPrintBackend::becomesTheOwner()
{
    if (geteuid() != 0)
        QSKIP("needs root: only a backend running as root changes to the job's owner");
    // A uid of 0 would make a change of identity impossible to see, so such a nobody is skipped as
    // well.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        QSKIP("needs the user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    // "<root>/<uid>" of nobody's, reachable through folders anyone may pass.
    QTemporaryDir root(QStringLiteral("/tmp/ormelind-backend-XXXXXX"));
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                   QFileDevice::ExeGroup));
    const QString runtime = root.path() + u'/' + QString::number(uid);
    QVERIFY(QDir().mkdir(runtime));
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), uid, gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    // With a dead bus, the run fails only after the backend has made its folder, so that folder's
    // owner can still be checked.
    placeDeadBus(runtime, uid, gid);
    // placeDeadBus reports its failures only through the test's state.
    if (QTest::currentTestFailed())
        return;

    const Outcome outcome = runBackend({QStringLiteral("9"), QStringLiteral("nobody"),
                                        QStringLiteral("t"), QStringLiteral("1"), QString()},
                                       threePagePdfLike(), root.path());
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.contains(QLatin1String("ERROR: cannot reach the session bus")),
             qPrintable(outcome.errors));
    struct stat folder
    {};
    QCOMPARE(
        ::stat(QFile::encodeName(runtime + QStringLiteral("/ormelind-print")).constData(), &folder),
        0);
    // Had the backend kept running as root, the folder would belong to root rather than to
    // nobody's uid and gid.
    QCOMPARE(folder.st_uid, uid);
    QCOMPARE(folder.st_gid, gid);
    QCOMPARE(
        QDir(runtime + QStringLiteral("/ormelind-print")).entryList(QDir::Files | QDir::Hidden),
        QStringList()); // the job's file went with the failure
}

// The scheduler's supplementary groups go when the backend becomes the owner: a runtime folder
// that only one of those groups may reach stays out of reach, so the job fails as for an owner
// without a session (with a group kept, it would go on to the bus).
void TestPrintBackend::dropsTheSchedulersGroups()
{
    if (geteuid() != 0)
        QSKIP("needs root: only a backend running as root changes to the job's owner");
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        QSKIP("needs the user nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The search goes upward to a gid with no group entry that is also not nobody's own group, so
    // nobody cannot belong to it.
    gid_t schedulersGroup = 4242;
    while (getgrgid(schedulersGroup) || schedulersGroup == gid)
        ++schedulersGroup;

    // "<root>/<uid>": <root> passable by its group alone, a group nobody is not in.
    QTemporaryDir root(QStringLiteral("/tmp/ormelind-backend-XXXXXX"));
    QVERIFY(root.isValid());
    const QByteArray rootPath = QFile::encodeName(root.path());
    // Owned by root and that group with mode 0710: group members may pass through, others may not.
    QCOMPARE(::chown(rootPath.constData(), 0, schedulersGroup), 0);
    QCOMPARE(::chmod(rootPath.constData(), 0710), 0);
    const QString runtime = root.path() + u'/' + QString::number(uid);
    QVERIFY(QDir().mkdir(runtime));
    QCOMPARE(::chown(QFile::encodeName(runtime).constData(), uid, gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    placeDeadBus(runtime, uid, gid);
    if (QTest::currentTestFailed())
        return;

    // The backend starts with that group among its supplementary groups, as the scheduler's.
    std::vector<gid_t> ownGroups(size_t(std::max(getgroups(0, nullptr), 0)));
    QVERIFY(getgroups(int(ownGroups.size()), ownGroups.data()) == int(ownGroups.size()));
    std::vector<gid_t> withGroup = ownGroups;
    withGroup.push_back(schedulersGroup);
    // The child inherits the supplementary groups of the test process, just as a backend inherits
    // the scheduler's.
    QCOMPARE(::setgroups(withGroup.size(), withGroup.data()), 0);
    const Outcome outcome = runBackend({QStringLiteral("10"), QStringLiteral("nobody"),
                                        QStringLiteral("t"), QStringLiteral("1"), QString()},
                                       threePagePdfLike(), root.path());
    // Restored right after the run, before any check can end the test and leave the extra group in
    // place.
    QCOMPARE(::setgroups(ownGroups.size(), ownGroups.data()), 0);

    QCOMPARE(outcome.exitCode, 1);
    // Without the dropped group, nobody cannot enter the root folder, so the runtime folder looks
    // absent.
    QVERIFY2(outcome.errors.contains(QLatin1String("has no running session")),
             qPrintable(outcome.errors));
    QVERIFY(!QFileInfo::exists(runtime + QStringLiteral("/ormelind-print")));
}

// A QCoreApplication main with no GUI; its event loop is what lets the D-Bus calls be served
// during runBackend.
QTEST_GUILESS_MAIN(TestPrintBackend)
#include "tst_print_backend.moc"
