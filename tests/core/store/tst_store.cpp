/*
 * Tests the store layer (controller, context, coordinator and SQLite file) against real files in a
 * fresh temporary folder for each test. init points XDG_DATA_HOME and the resource folder at that
 * folder, so each VLCoreDataController a test builds opens or creates its own store there. Tests
 * change records through a context, then read the file back through a separate read-only Qt SQL
 * connection, as another program would see it. Some tests first prepare the file with raw SQL, or
 * with a coordinator built on another model. Each test changes the environment before it
 * constructs a controller.
 */
#include "core/store/Connection.h"
#include "core/store/Fax.h"
#include "core/store/VLCoreDataController.h"
#include "core/store/VLSQLiteStore.h"
#include "platform/SystemLog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Lets QTest keep a VLPredicate in a data column and QFETCH read it back; addColumn<VLPredicate>
// needs this declaration to build.
Q_DECLARE_METATYPE(VLPredicate)

namespace {

// Name of the file the controller is expected to create inside the data folder; storePath and
// opensStoreAndCreatesFolders both join it to a folder.
const QString kStoreName = QStringLiteral("Velcaro.sqlite");

// An earlier model: Fax with three attributes and no Connection entity.
const QByteArray kEarlierModel = R"({"name":"Model","version":1,"entities":[
    {"name":"Fax","attributes":[{"name":"number","type":"string"},{"name":"date","type":"date"},
                                {"name":"pages","type":"integer32"}]}]})";

// Used to prove a file's bytes did not change: the SHA-256 of the whole content, or an empty array
// when the file cannot be opened.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Rows of a query run on the file through a connection of its own, as another program sees it.
QList<QVariantList> rowsInFile(const QString& path, const QString& sql)
{
    QList<QVariantList> rows;
    // QSqlDatabase needs a unique connection name; one derived from a local's address keeps clear
    // of the fixed names "foreign" and "writer" used elsewhere.
    const QString name = QStringLiteral("check-%1").arg(quintptr(&rows));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Opened read-only so that checking a file cannot alter it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // If the open or the query fails, the function returns an empty list, which tests
        // expecting rows then see as a mismatch.
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QVariantList row;
                    // Every column of the result goes into the row, in select order.
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i);
                    rows << row;
                }
            }
        }
    }
    // Called only after the inner scope has destroyed the database handle and query, so Qt does
    // not report the connection as still in use.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Fixed UTC base time plus a number of minutes, so at(3) is three minutes after at(0) and sorting
// by a date follows the argument.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
}

} // namespace

class StoreTest : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before every test, and again inside fetchConditions so its second pass gets
    // an empty store.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Matches the XDG_DATA_HOME that init sets; a test that points XDG_DATA_HOME elsewhere has to
    // build its paths itself.
    QString dataFolder() const { return m_dir->path() + QStringLiteral("/data/Ormelind"); }
    QString storePath() const { return dataFolder() + QLatin1Char('/') + kStoreName; }

    // Inserts a Fax dated at(minute) with one Connection per entry in reasons. An invalid entry
    // leaves that connection's reason unset, and an empty list gives a fax with no connections.
    // Links are made only through setFax, yet tests read them back from fax->connections().
    Fax* addFax(VLManagedObjectContext* context, const QString& number, int minute,
                const QVariantList& reasons)
    {
        Fax* fax = context->insertNewObject<Fax>();
        fax->setNumber(number);
        fax->setDate(at(minute));
        for (const QVariant& reason : reasons) {
            Connection* connection = context->insertNewObject<Connection>();
            connection->setBeginDate(at(minute));
            if (reason.isValid())
                connection->setReason(reason.toString());
            connection->setFax(fax);
        }
        return fax;
    }

private Q_SLOTS:
    // Runs before each test, so every test starts with an empty data folder and the model
    // resources from the test sources.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/data")));
        qputenv("ORMELIND_RESOURCE_DIR", ORMELIND_TEST_SOURCE_DIR "/resources");
    }

    void opensStoreAndCreatesFolders()
    {
        // The data folder and its parents do not exist yet.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/a/b/c")));
        // Built after XDG_DATA_HOME was moved to a/b/c, none of which exists yet; opening must
        // create the whole chain.
        VLCoreDataController controller;
        QVERIFY(controller.managedObjectContext());
        QVERIFY(!controller.storeError());
        const QString path = m_dir->path() + QStringLiteral("/a/b/c/Ormelind/") + kStoreName;
        QVERIFY(QFileInfo(path).isFile());
        // Read through another connection, so this checks that WAL mode is recorded in the file
        // itself.
        QCOMPARE(
            rowsInFile(path, QStringLiteral("PRAGMA journal_mode")).value(0).value(0).toString(),
            QStringLiteral("wal"));
        QCOMPARE(rowsInFile(path, QStringLiteral("PRAGMA user_version")).value(0).value(0).toInt(),
                 VLManagedObjectModel::fromCoreBundle()->version());
    }

    void fileInPlaceOfFolderIsTriedAgain()
    {
        // Creates only the parent, then puts a plain file where the data folder would go, so the
        // controller cannot make the folder.
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/data")));
        QFile blocker(dataFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LogCapture log;
        VLCoreDataController controller;
        QVERIFY(!controller.managedObjectContext());
        // Asked twice and null both times; the error stays readable after each attempt.
        QVERIFY(!controller.managedObjectContext());
        QVERIFY(controller.storeError());
        QCOMPARE(controller.storeError()->domain, QStringLiteral("YOUR_ERROR_DOMAIN"));
        QCOMPARE(controller.storeError()->code, 101);
        QCOMPARE(controller.storeError()->localizedDescription,
                 QStringLiteral("Expected a folder to store application data, found a file (%1).")
                     .arg(dataFolder()));
        // This failure reaches the caller only through storeError; nothing is logged.
        QVERIFY(log.lines().isEmpty());

        // Once the file is gone the next request opens the store.
        QVERIFY(QFile::remove(dataFolder()));
        QVERIFY(controller.managedObjectContext());
        QVERIFY(!controller.storeError());
        QVERIFY(QFileInfo(storePath()).isFile());
    }

    void missingModelIsLoggedAtEveryAttempt()
    {
        // Points the resource lookup at a folder that does not exist, so no model can be found.
        qputenv("ORMELIND_RESOURCE_DIR",
                QFile::encodeName(m_dir->path() + QStringLiteral("/none")));
        LogCapture log;
        VLCoreDataController controller;
        QVERIFY(!controller.managedObjectContext());
        const QString line = QStringLiteral(
            "VLCoreDataController:persistentStoreCoordinator No model to generate a store from");
        // By this point the log must hold exactly two identical lines, even though the test asked
        // for the context only once.
        QCOMPARE(log.lines(), QStringList({line, line}));
        // A missing model gives the general code 9999 with fixed description and reason texts.
        QCOMPARE(controller.storeError()->code, 9999);
        QCOMPARE(controller.storeError()->localizedDescription,
                 QStringLiteral("Failed to initialize the store"));
        QCOMPARE(controller.storeError()->localizedFailureReason,
                 QStringLiteral("There was an error building up the data file."));
        // Without a model, no store file is left behind.
        QVERIFY(!QFileInfo::exists(storePath()));
    }

    // Five kinds of file that the controller must refuse to open and must not change.
    void unusableFileIsLeftUntouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("another program's database") << QStringLiteral("foreign");
        QTest::newRow("damaged page") << QStringLiteral("damaged");
        QTest::newRow("truncated store") << QStringLiteral("truncated");
        QTest::newRow("written by a later model") << QStringLiteral("later");
    }

    // For each kind the controller must fail with code 9999, keep an underlying error, and leave
    // the file byte for byte as it was: no repair and no replacement.
    void unusableFileIsLeftUntouched()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(dataFolder()));
        if (kind == QLatin1String("garbage")) {
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8192 bytes of one character, with no SQLite header at all.
            file.write(QByteArray(8192, 'x'));
        } else if (kind == QLatin1String("foreign")) {
            // A valid SQLite file whose only table is "notes", with none of the store's tables or
            // metadata.
            const QString name = QStringLiteral("foreign");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(storePath());
                QVERIFY(db.open());
                QSqlQuery query(db);
                QVERIFY(query.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
            }
            QSqlDatabase::removeDatabase(name);
        } else {
            {
                // For "later" the earlier model is used with its version raised from 1 to 7; the
                // damaged and truncated kinds start from a good store of the bundled model.
                const VLManagedObjectModel model =
                    kind == QLatin1String("later")
                        ? *VLManagedObjectModel::fromJson(
                              QByteArray(kEarlierModel).replace("\"version\":1", "\"version\":7"))
                        : *VLManagedObjectModel::fromCoreBundle();
                auto coordinator = std::make_shared<VLPersistentStoreCoordinator>(
                    std::make_shared<const VLManagedObjectModel>(model));
                QVERIFY(coordinator->addSQLiteStore(storePath(), {}));
                VLManagedObjectContext context;
                context.setPersistentStoreCoordinator(coordinator);
                // Each number is an 11-character string repeated 8 times, 88 characters, so 400
                // rows take about 35,200 bytes and span several 4096-byte blocks for the damage
                // and the truncation to hit.
                for (int i = 0; i < 400; ++i) {
                    auto* fax = static_cast<Fax*>(
                        context.insertNewObjectForEntityForName(QStringLiteral("Fax")));
                    fax->setNumber(
                        QStringLiteral("+4930%1").arg(i, 6, 10, QLatin1Char('0')).repeated(8));
                }
                QVERIFY(context.save());
                QSqlQuery checkpoint(coordinator->store()->database());
                // TRUNCATE moves every WAL frame into the main file and empties the WAL, so the
                // edits below change the only copy of the data.
                QVERIFY(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
            }
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (kind == QLatin1String("damaged")) {
                // Overwrites the 4096 bytes at offset 4096 × 3 = 12288, which lies inside the
                // written data.
                file.seek(4096 * 3);
                file.write(QByteArray(4096, '\x5a'));
            } else if (kind == QLatin1String("truncated")) {
                // Cuts the file to half its size, dropping the later pages.
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        // Removing the side files makes the controller see only the main file as prepared; for
        // garbage and foreign they do not exist, and remove simply fails.
        QFile::remove(storePath() + QStringLiteral("-wal"));
        QFile::remove(storePath() + QStringLiteral("-shm"));
        // Digest taken after all preparation, so any write by the controller would change it.
        const QByteArray before = fileDigest(storePath());

        VLCoreDataController controller;
        QVERIFY(!controller.managedObjectContext());
        QCOMPARE(controller.storeError()->code, 9999);
        QVERIFY(controller.storeError()->underlyingError);
        QCOMPARE(fileDigest(storePath()), before);
    }

    // Changes are written without an explicit save once the event loop runs; QTRY_VERIFY spins the
    // loop until the context reports no changes.
    void changeIsSavedWhenTheEventLoopTurns()
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        QVERIFY(context);
        Fax* fax = addFax(context, QStringLiteral("+4930111"), 0, {QStringLiteral("0")});
        // Right after the insert the changes are still pending, so the save is not synchronous.
        QVERIFY(context->hasChanges());
        QTRY_VERIFY(!context->hasChanges());
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT number FROM Fax")).size(), 1);

        fax->setNumber(QStringLiteral("+4930222"));
        fax->connections().constFirst()->setReason(QStringLiteral("401"));
        // Changes to both the fax and its connection must reach the file in the following
        // automatic save.
        QTRY_COMPARE(rowsInFile(storePath(), QStringLiteral("SELECT number FROM Fax")),
                     QList<QVariantList>({{QStringLiteral("+4930222")}}));
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT reason FROM Connection")),
                 QList<QVariantList>({{QStringLiteral("401")}}));
        QVERIFY(!context->hasChanges());
    }

    // Every attribute type must survive a save and a reopen, and an empty value must stay distinct
    // from an absent one.
    void valuesSurviveReopening()
    {
        // Three raw bytes including a zero byte, so the value must be kept as binary rather than
        // as text.
        const QByteArray bookmark("\x00\x01\xff", 3);
        {
            VLCoreDataController controller;
            VLManagedObjectContext* context = controller.managedObjectContext();
            Fax* fax = context->insertNewObject<Fax>();
            fax->setAlgorithm(1);
            fax->setCoverSheet(false);
            fax->setDate(at(5));
            fax->setFile(QStringLiteral("2024-03-01_09-05-00-+4930111.pdf"));
            fax->setFileURL(bookmark);
            fax->setNumber(QStringLiteral("+4930111"));
            fax->setContact(QStringLiteral("")); // a typed number: empty, not absent
            fax->setLine(QStringLiteral("4930999"));
            fax->setPages(3);
            Connection* connection = context->insertNewObject<Connection>();
            connection->setPageRange(QStringLiteral("1-3"));
            connection->setSessionID(QStringLiteral("s-1"));
            fax->addConnectionsObject(connection);
            // saveMainContext writes at once: the context has no changes straight after, without
            // an event loop turn.
            controller.saveMainContext();
            QVERIFY(!context->hasChanges());
        }
        // The first controller was destroyed with its scope; this one reopens the same file.
        VLCoreDataController controller;
        const auto faxes = controller.managedObjectContext()->fetchObjects<Fax>(
            VLFetchRequest(QStringLiteral("Fax")));
        QVERIFY(faxes && faxes->size() == 1);
        const Fax* fax = faxes->constFirst();
        // Optional numbers come back wrapped, so an unset value can be told from zero or false.
        QCOMPARE(fax->algorithm(), std::optional<qint64>(1));
        QCOMPARE(fax->coverSheet(), std::optional<bool>(false));
        QCOMPARE(fax->date(), at(5));
        QCOMPARE(fax->fileURL(), bookmark);
        QVERIFY(!fax->contact().isNull() && fax->contact().isEmpty());
        // Attributes never set come back null, unlike the empty contact above.
        QVERIFY(fax->subject().isNull());
        QCOMPARE(fax->pages(), std::optional<qint32>(3));
        QCOMPARE(fax->connections().size(), 1);
        const Connection* connection = fax->connections().constFirst();
        // The link to the fax is restored on both sides after reopening.
        QCOMPARE(connection->fax(), fax);
        QCOMPARE(connection->pageRange(), QStringLiteral("1-3"));
        QVERIFY(connection->reason().isNull());
        QVERIFY(!connection->finishDate().isValid());
        // An unset size reads back empty.
        QVERIFY(!connection->size());
    }

    void fetchConditions_data()
    {
        QTest::addColumn<VLPredicate>("predicate");
        // The fixture is Open-B at minute 1, open-a and "" at 2, failed (reason 401) at 3 and sent
        // (reason 0) at 4, so ascending beginDate gives Open-B, open-a, "", failed, sent; open-a
        // stays ahead of "" in the tie.
        QTest::addColumn<QStringList>("expected"); // sessionIDs, by beginDate
        const auto present = QStringLiteral("sessionID");
        QTest::newRow("open with a session")
            << (VLPredicate::isAbsent(QStringLiteral("reason")) &&
                VLPredicate::isPresent(present) &&
                VLPredicate::notEqual(present, QStringLiteral("")))
            << QStringList{QStringLiteral("Open-B"), QStringLiteral("open-a")};
        QTest::newRow("one session") << VLPredicate::equal(present, QStringLiteral("open-a"))
                                     << QStringList{QStringLiteral("open-a")};
        // An absent reason counts as not equal to "0", so the three open connections are found
        // along with "failed".
        QTest::newRow("not sent") << VLPredicate::notEqual(QStringLiteral("reason"),
                                                           QStringLiteral("0"))
                                  << QStringList{QStringLiteral("Open-B"), QStringLiteral("open-a"),
                                                 QStringLiteral(""), QStringLiteral("failed")};
        // Case-sensitive by default, so "open" misses "Open-B".
        QTest::newRow("contains, case-sensitive")
            << VLPredicate::contains(present, QStringLiteral("open"))
            << QStringList{QStringLiteral("open-a")};
        // With both flags "ÖPEN" matches both "open" spellings.
        QTest::newRow("contains[dc]")
            << VLPredicate::contains(present, QStringLiteral("ÖPEN"),
                                     VLPredicate::CaseInsensitive |
                                         VLPredicate::DiacriticInsensitive)
            << QStringList{QStringLiteral("Open-B"), QStringLiteral("open-a")};
        QTest::newRow("beginswith") << VLPredicate::beginsWith(present, QStringLiteral("fail"))
                                    << QStringList{QStringLiteral("failed")};
        // Only "401" is greater than "1"; a comparison with an absent reason is false, so the
        // negation keeps the three open ones, and "sent" (reason "0") stays as well.
        QTest::newRow("not of a comparison with absence")
            << !VLPredicate::compare(QStringLiteral("reason"), VLPredicate::Operator::Greater,
                                     QStringLiteral("1"))
            << QStringList{QStringLiteral("Open-B"), QStringLiteral("open-a"), QStringLiteral(""),
                           QStringLiteral("sent")};
        // Starts at at(3), so only the connections at minutes 3 and 4 qualify.
        QTest::newRow("date range")
            << VLPredicate::compare(QStringLiteral("beginDate"),
                                    VLPredicate::Operator::GreaterOrEqual, at(3))
            << QStringList{QStringLiteral("failed"), QStringLiteral("sent")};
        QTest::newRow("nothing") << VLPredicate::value(false) << QStringList{};
    }

    // Each condition gives the same answer from the file and from unsaved records.
    void fetchConditions()
    {
        QFETCH(VLPredicate, predicate);
        QFETCH(QStringList, expected);
        // The first pass saves and fetches from the file; the second fetches while the records are
        // still unsaved; both must give the same list.
        for (const bool saved : {true, false}) {
            VLCoreDataController controller;
            VLManagedObjectContext* context = controller.managedObjectContext();
            const QList<QPair<QString, QVariant>> rows = {
                {QStringLiteral("open-a"), QVariant()},
                {QStringLiteral("Open-B"), QVariant()},
                {QStringLiteral(""), QVariant()},
                {QStringLiteral("failed"), QStringLiteral("401")},
                {QStringLiteral("sent"), QStringLiteral("0")}};
            // The minutes of rows, in the same order; open-a and "" share minute 2.
            const int minutes[] = {2, 1, 2, 3, 4};
            // A fax with no connections of its own, to which the connections below are linked.
            Fax* fax = addFax(context, QStringLiteral("+1"), 0, {});
            for (int i = 0; i < rows.size(); ++i) {
                Connection* connection = context->insertNewObject<Connection>();
                connection->setSessionID(rows.at(i).first);
                if (rows.at(i).second.isValid())
                    connection->setReason(rows.at(i).second.toString());
                connection->setBeginDate(at(minutes[i]));
                connection->setFax(fax);
            }
            if (saved)
                QVERIFY(context->save());
            VLFetchRequest request(QStringLiteral("Connection"));
            request.predicate = predicate;
            // Sorting by beginDate makes the expected order fixed for every row of data.
            request.sortDescriptors = {{QStringLiteral("beginDate"), true}};
            const auto found = context->fetchObjects<Connection>(request);
            QVERIFY(found);
            QStringList ids;
            for (const Connection* connection : *found)
                ids << connection->sessionID();
            QCOMPARE(ids, expected);
            // The next pass gets a new folder, so its controller starts without this pass's saved
            // rows.
            m_dir = std::make_unique<QTemporaryDir>();
            qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/data")));
        }
    }

    void pollerFetchSortsAndLimits()
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        for (int i = 0; i < 600; ++i) {
            Connection* connection = context->insertNewObject<Connection>();
            connection->setSessionID(QString::number(i));
            // Dates run backwards, so i = 599 is at(401), the oldest.
            connection->setBeginDate(at(1000 - i)); // the last made is the oldest
        }
        QVERIFY(context->save());
        VLFetchRequest request(QStringLiteral("Connection"));
        request.predicate = VLPredicate::isAbsent(QStringLiteral("reason"));
        request.sortDescriptors = {{QStringLiteral("beginDate"), true}};
        // With 600 matches and a limit of 500, ascending order keeps sessionIDs 599 down to 599 −
        // 499 = 100.
        request.fetchLimit = 500;
        const auto found = context->fetchObjects<Connection>(request);
        QVERIFY(found);
        QCOMPARE(found->size(), 500);
        QCOMPARE(found->constFirst()->sessionID(), QStringLiteral("599"));
        QCOMPARE(found->constLast()->sessionID(), QStringLiteral("100"));
        // Fetched twice, a record is the same object.
        QCOMPARE(context->fetchObjects<Connection>(request)->constFirst(), found->constFirst());
    }

    // Rows are b(pages 2), ä(2), an absent number(no pages, no data), B(3), a(4) and ""(1);
    // expected lists show numbers, with "-" for the absent one and QString() for the empty one.
    void changedRecordsSortAsTheFileDoes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected"); // numbers in order; "-" for an absent one
        // Absent sorts before empty, then by code point: B before a before b before ä.
        QTest::newRow("text ascending")
            << QStringLiteral("number") << true
            << QStringList{QStringLiteral("-"), QString(),           QStringLiteral("B"),
                           QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ä")};
        QTest::newRow("text descending")
            << QStringLiteral("number") << false
            << QStringList{QStringLiteral("ä"), QStringLiteral("b"), QStringLiteral("a"),
                           QStringLiteral("B"), QString(),           QStringLiteral("-")};
        // Absent pages first, then 1, 2, 3, 4; b and ä share 2 and keep their saved order.
        QTest::newRow("integer, ties in saved order")
            << QStringLiteral("pages") << true
            << QStringList{QStringLiteral("-"), QString(),           QStringLiteral("b"),
                           QStringLiteral("ä"), QStringLiteral("B"), QStringLiteral("a")};
        // Absent data first, then B's empty bytes, then byte by byte with a shorter prefix ahead:
        // 00 ff, 00 ff 00, 01, 01 00.
        QTest::newRow("data") << QStringLiteral("fileURL") << true
                              << QStringList{QStringLiteral("-"), QStringLiteral("B"),
                                             QStringLiteral("ä"), QString(),
                                             QStringLiteral("a"), QStringLiteral("b")};
    }

    // With unsaved changes a fetch sorts in memory; the order must be the one the file gives.
    void changedRecordsSortAsTheFileDoes()
    {
        // The first fetch follows a save, so it sorts in the file; after each fax is changed, the
        // same request must give the same order from memory.
        QFETCH(QString, key);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        const QList<std::tuple<QString, int, QByteArray>> rows = {
            {QStringLiteral("b"), 2, QByteArray("\x01\x00", 2)},
            {QStringLiteral("ä"), 2, QByteArray("\x00\xff", 2)},
            {QString(), 1, QByteArray("\xff")},
            {QStringLiteral("B"), 3, QByteArray("")},
            {QStringLiteral("a"), 4, QByteArray("\x01")},
            {QStringLiteral(""), 1, QByteArray("\x00\xff\x00", 3)}};
        for (const auto& [number, pages, data] : rows) {
            Fax* fax = context->insertNewObject<Fax>();
            fax->setNumber(number);
            // The absent-number row also gets no pages and null data, so it is absent under every
            // key.
            fax->setPages(number.isNull() ? std::optional<qint32>() : pages);
            fax->setFileURL(number.isNull() ? QByteArray() : data);
        }
        QVERIFY(context->save());
        VLFetchRequest request(QStringLiteral("Fax"));
        request.sortDescriptors = {{key, ascending}};
        // Maps an absent number to "-" so it cannot be confused with the empty number.
        const auto numbers = [&] {
            QStringList found;
            const auto faxes = context->fetchObjects<Fax>(request);
            for (const Fax* fax : *faxes)
                found << (fax->number().isNull() ? QStringLiteral("-") : fax->number());
            return found;
        };
        QCOMPARE(numbers(), expected);
        const auto faxes = context->fetchObjects<Fax>(request);
        // Changes a field outside every sort key, only so the context has unsaved changes.
        for (Fax* fax : *faxes)
            fax->setSubject(QStringLiteral("changed"));
        QVERIFY(context->hasChanges());
        QCOMPARE(numbers(), expected);
    }

    // A fresh controller reads 1501 faxes from the file, newest first, with connections
    // prefetched; each connection must point back to its own fax.
    void faxesNewestFirstWithConnections()
    {
        {
            VLCoreDataController controller;
            VLManagedObjectContext* context = controller.managedObjectContext();
            for (int i = 0; i < 1500; ++i)
                addFax(context, QString::number(i), i, {QStringLiteral("0")});
            // Minute 5000 is later than every other fax, so "two" comes first; its second reason,
            // 486, makes it failed.
            addFax(context, QStringLiteral("two"), 5000,
                   {QStringLiteral("0"), QStringLiteral("486")});
            QVERIFY(context->save());
        }
        VLCoreDataController controller;
        VLFetchRequest request(QStringLiteral("Fax"));
        request.sortDescriptors = {{QStringLiteral("date"), false}};
        request.relationshipKeyPathsForPrefetching = {QStringLiteral("connections")};
        const auto faxes = controller.managedObjectContext()->fetchObjects<Fax>(request);
        QVERIFY(faxes);
        QCOMPARE(faxes->size(), 1501);
        QCOMPARE(faxes->at(0)->number(), QStringLiteral("two"));
        QCOMPARE(faxes->at(0)->connections().size(), 2);
        QVERIFY(faxes->at(0)->faxFailed());
        // The rest follow in descending minute order, from 1499 down to 0.
        QCOMPARE(faxes->at(1)->number(), QStringLiteral("1499"));
        QCOMPARE(faxes->last()->number(), QStringLiteral("0"));
        for (const Fax* fax : *faxes) {
            QCOMPARE(fax->connections().size(), fax == faxes->at(0) ? 2 : 1);
            QCOMPARE(fax->connections().constFirst()->fax(), fax);
        }
    }

    // Keys at and on either side of 255/256 and of 2^24 (16777215 and 16777216), plus the largest
    // signed 64-bit value.
    void recordsAreFoundWhereverTheirKeysLie_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::newRow("first key") << qint64(1);
        QTest::newRow("end of a page of keys") << qint64(255);
        QTest::newRow("start of the next page") << qint64(256);
        QTest::newRow("largest directly indexed") << (qint64(1) << 24) - 1;
        QTest::newRow("beyond direct indexing") << (qint64(1) << 24);
        QTest::newRow("largest row id") << std::numeric_limits<qint64>::max();
    }

    // Another program may have written rows under keys of its choosing.
    void recordsAreFoundWhereverTheirKeysLie()
    {
        // Raw SQL puts a fax and its connection under the given key; the controller must find
        // both, link them and delete them.
        QFETCH(qint64, key);
        {
            // Creates the store and its tables, then closes it before the raw writes.
            VLCoreDataController controller;
            QVERIFY(controller.managedObjectContext());
        }
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(storePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Z_PK is the record key; the Connection row's fax column holds the same key to name
            // its fax.
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO Fax (Z_PK, number) VALUES (?, ?)")));
            query.addBindValue(key);
            query.addBindValue(QStringLiteral("+4930111"));
            QVERIFY(query.exec());
            QVERIFY(query.prepare(
                QStringLiteral("INSERT INTO Connection (Z_PK, reason, fax) VALUES (?, '0', ?)")));
            query.addBindValue(key);
            query.addBindValue(key);
            QVERIFY(query.exec());
        }
        // Removed only after the scope has closed the handle and query.
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));

        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        const auto faxes = context->fetchObjects<Fax>(VLFetchRequest(QStringLiteral("Fax")));
        QVERIFY(faxes && faxes->size() == 1);
        Fax* fax = faxes->constFirst();
        // Fetching again returns the same object even for keys this large.
        QCOMPARE(context->fetchObjects<Fax>(VLFetchRequest(QStringLiteral("Fax")))->constFirst(),
                 fax);
        const QList<Connection*> connections = fax->connections();
        QCOMPARE(connections.size(), 1);
        QCOMPARE(connections.constFirst()->reason(), QStringLiteral("0"));
        QCOMPARE(context->fetchObjects<Connection>(VLFetchRequest(QStringLiteral("Connection")))
                     ->constFirst(),
                 connections.constFirst());
        QCOMPARE(connections.constFirst()->fax(), fax);

        // Deleting the fax must also delete the connection row that another writer added.
        context->deleteObject(fax);
        QVERIFY(context->save());
        QVERIFY(context->fetchObjects<Fax>(VLFetchRequest(QStringLiteral("Fax")))->isEmpty());
        QVERIFY(rowsInFile(storePath(), QStringLiteral("SELECT Z_PK FROM Connection")).isEmpty());
    }

    void deletingAFaxTakesItsConnections()
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        Fax* kept = addFax(context, QStringLiteral("kept"), 0, {QStringLiteral("0")});
        Fax* gone =
            addFax(context, QStringLiteral("gone"), 1, {QStringLiteral("0"), QStringLiteral("1")});
        // Waits for the automatic save, so the deletion below is the only pending change.
        QTRY_VERIFY(!context->hasChanges());

        QSignalSpy changes(context, &VLManagedObjectContext::objectsDidChange);
        QPointer<Fax> watched(gone);
        QPointer<Connection> connection(gone->connections().constFirst());
        context->deleteObject(gone);
        // Both the fax and its connection are marked deleted at once, before any save.
        QVERIFY(gone->isDeleted());
        QVERIFY(connection->isDeleted());
        // The objects are freed only when the event loop turns; by then the connection's pointer
        // is null as well.
        QTRY_VERIFY(watched.isNull());
        QVERIFY(connection.isNull());
        QCOMPARE(changes.size(), 1);
        // One signal is emitted; its third argument holds three objects, matching the fax and its
        // two connections.
        QCOMPARE(changes.at(0).at(2).value<QList<VLManagedObject*>>().size(), 3);
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT number FROM Fax")),
                 QList<QVariantList>({{QStringLiteral("kept")}}));
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT count(*) FROM Connection"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 1);
        // The other fax keeps its connection.
        QCOMPARE(kept->connections().size(), 1);
    }

    void failedSaveKeepsChangesForTheNext()
    {
        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        Fax* fax = addFax(context, QStringLiteral("+1"), 0, {});
        QTRY_VERIFY(!context->hasChanges());

        // Uses the store's own connection, so query_only makes every save from the context fail.
        QSqlQuery readOnly(controller.persistentStoreCoordinator()->store()->database());
        QVERIFY(readOnly.exec(QStringLiteral("PRAGMA query_only = 1")));
        LogCapture log;
        fax->setNumber(QStringLiteral("+2"));
        // Waits for the automatic save attempt; it must log exactly one line.
        QTRY_COMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().constFirst().startsWith(
            QStringLiteral("Could not save background context due to ")));
        // After the failure the changes stay pending for the next attempt.
        QVERIFY(context->hasChanges());

        QVERIFY(readOnly.exec(QStringLiteral("PRAGMA query_only = 0")));
        fax->setSubject(QStringLiteral("next change"));
        // A new change triggers another save, which writes the earlier number too.
        QTRY_VERIFY(!context->hasChanges());
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT number, subject FROM Fax")),
                 QList<QVariantList>({{QStringLiteral("+2"), QStringLiteral("next change")}}));
    }

    // A file written with the earlier model (Fax with three attributes, version 1) must open with
    // the bundled model, keeping old values and taking new attributes and entities.
    void migratesFromAnEarlierModel()
    {
        QVERIFY(QDir().mkpath(dataFolder()));
        {
            auto coordinator = std::make_shared<VLPersistentStoreCoordinator>(
                std::make_shared<const VLManagedObjectModel>(
                    *VLManagedObjectModel::fromJson(kEarlierModel)));
            QVERIFY(coordinator->addSQLiteStore(storePath(), {}));
            VLManagedObjectContext context;
            context.setPersistentStoreCoordinator(coordinator);
            for (int i = 0; i < 3; ++i) {
                VLManagedObject* fax =
                    context.insertNewObjectForEntityForName(QStringLiteral("Fax"));
                QVERIFY(fax->setValueForKey(QStringLiteral("number"), QString::number(i)));
                QVERIFY(fax->setValueForKey(QStringLiteral("pages"), i + 1));
            }
            QVERIFY(context.save());
        }
        // Loaded only to compare its version with the metadata at the end.
        const auto model = *VLManagedObjectModel::fromCoreBundle();

        VLCoreDataController controller;
        VLManagedObjectContext* context = controller.managedObjectContext();
        QVERIFY(context);
        VLFetchRequest request(QStringLiteral("Fax"));
        // Sorted by number, so at(i) is the fax written with i, whose pages were i + 1.
        request.sortDescriptors = {{QStringLiteral("number"), true}};
        const auto faxes = context->fetchObjects<Fax>(request);
        QVERIFY(faxes);
        QCOMPARE(faxes->size(), 3);
        QCOMPARE(faxes->at(2)->pages(), std::optional<qint32>(3));
        // Columns added by the migration read as absent for old rows.
        QVERIFY(faxes->at(2)->line().isNull());
        faxes->at(2)->setLine(QStringLiteral("4930999"));
        // A record of the earlier model has no report due; the added column holds one.
        QVERIFY(!faxes->at(1)->reportPending());
        faxes->at(1)->setReportPending(true);
        addFax(context, QStringLiteral("new"), 0, {QStringLiteral("0")});
        QVERIFY(context->save());
        // Only fax "1" had reportPending set, so the new column is written.
        QCOMPARE(rowsInFile(storePath(),
                            QStringLiteral("SELECT number FROM Fax WHERE reportPending = 1")),
                 (QList<QVariantList>{{QStringLiteral("1")}}));
        // The one connection, from the new fax, shows that the Connection table exists after
        // migration.
        QCOMPARE(rowsInFile(storePath(), QStringLiteral("SELECT count(*) FROM Connection"))
                     .value(0)
                     .value(0)
                     .toInt(),
                 1);
        // The metadata row must now carry the bundled model's version.
        QCOMPARE(
            rowsInFile(storePath(),
                       QStringLiteral("SELECT value FROM Z_METADATA WHERE key = 'modelVersion'"))
                .value(0)
                .value(0)
                .toInt(),
            model.version());
    }

    // A fax is failed when any of its connections has a reason other than exactly "0", including
    // an unset reason; with no connection it is not failed.
    void faxFailedAndColour_data()
    {
        QTest::addColumn<QVariantList>("reasons"); // an invalid entry: an open transmission
        QTest::addColumn<bool>("failed");
        QTest::newRow("no connection") << QVariantList{} << false;
        QTest::newRow("sent") << QVariantList{QStringLiteral("0")} << false;
        QTest::newRow("sent twice")
            << QVariantList{QStringLiteral("0"), QStringLiteral("0")} << false;
        QTest::newRow("401") << QVariantList{QStringLiteral("401")} << true;
        QTest::newRow("200") << QVariantList{QStringLiteral("200")} << true;
        QTest::newRow("-1") << QVariantList{QStringLiteral("-1")} << true;
        QTest::newRow("still open") << QVariantList{QVariant()} << true;
        // Reasons are compared as text, so "00" does not count as "0".
        QTest::newRow("00 is not 0") << QVariantList{QStringLiteral("00")} << true;
        QTest::newRow("one of two failed")
            << QVariantList{QStringLiteral("0"), QStringLiteral("486")} << true;
    }

    void faxFailedAndColour()
    {
        QFETCH(QVariantList, reasons);
        QFETCH(bool, failed);
        VLCoreDataController controller;
        const Fax* fax =
            addFax(controller.managedObjectContext(), QStringLiteral("+1"), 0, reasons);
        QCOMPARE(fax->faxFailed(), failed);
        // Red when failed, black otherwise; the same colour is also readable as the Qt property
        // sentStateColor.
        QCOMPARE(fax->sentStateColor(), failed ? QColor(Qt::red) : QColor(Qt::black));
        QCOMPARE(fax->property("sentStateColor").value<QColor>(), fax->sentStateColor());
    }

    // Eight pool threads and the main thread ask for the shared controller at once; all must get
    // one object that lives in the main thread and can open the store.
    void sharedInstanceIsMadeOnce()
    {
        QList<QFuture<VLCoreDataController*>> calls;
        for (int i = 0; i < 8; ++i)
            calls << QtConcurrent::run([] { return VLCoreDataController::sharedInstance(); });
        VLCoreDataController* shared = VLCoreDataController::sharedInstance();
        for (auto& call : calls)
            QCOMPARE(call.result(), shared);
        QCOMPARE(shared->thread(), QCoreApplication::instance()->thread());
        QVERIFY(shared->managedObjectContext());
    }

    void savedChangesOutliveAKilledProcess()
    {
        // The child saves and then kills itself; the parent checks that the saved rows are in the
        // file.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            VLCoreDataController controller;
            VLManagedObjectContext* context = controller.managedObjectContext();
            // Exit codes 2, 3 and 4 mark where the child stopped; any of them makes WIFSIGNALED
            // false in the parent.
            if (!context)
                _exit(2);
            addFax(context, QStringLiteral("+4930111"), 0, {QStringLiteral("0")});
            if (!context->save())
                _exit(3);
            // SIGKILL cannot be caught, so no cleanup runs; the data must already be durable once
            // save has returned.
            raise(SIGKILL);
            _exit(4);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Only a death by signal means the child reached the kill.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(
            rowsInFile(
                storePath(),
                QStringLiteral(
                    "SELECT f.number, c.reason FROM Fax f JOIN Connection c ON c.fax = f.Z_PK")),
            QList<QVariantList>({{QStringLiteral("+4930111"), QStringLiteral("0")}}));
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop that the QTRY checks and
// the automatic saves rely on.
QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
