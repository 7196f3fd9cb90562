#include "platform/instance/SingleInstance.h"

#include "platform/NativeFileName.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

// Each "start" is a connection of its own to the test's session bus, so one process plays
// the running instance and the later starts. The name is the test's own, so tests running
// at the same time on one bus do not meet.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartRegisters();
    void laterStartForwards_data();
    void laterStartForwards();
    void handOverWithoutAbsoluteFolderRefused_data();
    void handOverWithoutAbsoluteFolderRefused();
    void nameFreedWhenInstanceEnds();
    void noSessionBus();
    void ownerThatDoesNotAnswer();

private:
    QDBusConnection connection(const QString& name);

    QString m_service;
    QStringList m_connections;
};

void TestSingleInstance::init()
{
    m_service = QStringLiteral("com.calnivo.Ormelind.Test%1x%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QString::fromLatin1(QTest::currentTestFunction()));
}

void TestSingleInstance::cleanup()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_connections.clear();
}

QDBusConnection TestSingleInstance::connection(const QString& name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

void TestSingleInstance::firstStartRegisters()
{
    QDBusConnection bus = connection(QStringLiteral("first"));
    QVERIFY(bus.isConnected());
    SingleInstance first(nullptr, bus, m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    QVERIFY(bus.interface()->isServiceRegistered(m_service));
    QCOMPARE(bus.interface()->serviceOwner(m_service).value(), bus.baseService());
}

void TestSingleInstance::laterStartForwards_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("workingDirectory");

    QTest::newRow("no arguments") << QStringList{QStringLiteral("ormelind")} << "/home/u";
    QTest::newRow("path after --") << QStringList{QStringLiteral("ormelind"), QStringLiteral("--"),
                                                  QStringLiteral("/tmp/print job (1).pdf")}
                                   << "/tmp";
    QTest::newRow("relative path, non-ASCII")
        << QStringList{QStringLiteral("ormelind"), QStringLiteral("Rechnung März.pdf")}
        << QStringLiteral("/home/jürgen");
    QTest::newRow("file name and folder not UTF-8")
        << QStringList{QStringLiteral("ormelind"), NativeFileName::decode("\xe9t\xe9.pdf"),
                       QStringLiteral("--fax"), NativeFileName::decode("/tmp/caf\xe9/b.pdf")}
        << NativeFileName::decode("/home/r\xe9sum\xe9");
    QTest::newRow("option-like text")
        << QStringList{QStringLiteral("ormelind"), QStringLiteral("--dial"),
                       QStringLiteral("0301234")}
        << "/";
}

void TestSingleInstance::laterStartForwards()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, workingDirectory);

    SingleInstance first(nullptr, connection(QStringLiteral("first")), m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    QSignalSpy received(&first, &SingleInstance::commandLineReceived);

    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    QCOMPARE(later.start(arguments, workingDirectory), SingleInstance::Outcome::Forwarded);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(), arguments);
    QCOMPARE(received.at(0).at(1).toString(), workingDirectory);
}

void TestSingleInstance::handOverWithoutAbsoluteFolderRefused_data()
{
    QTest::addColumn<QString>("workingDirectory");
    QTest::newRow("relative folder") << QStringLiteral("home/u");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("none") << QString();
    QTest::newRow("relative folder not UTF-8") << NativeFileName::decode("home/r\xe9sum\xe9");
}

// A relative path would be read from wherever the running instance happens to run.
void TestSingleInstance::handOverWithoutAbsoluteFolderRefused()
{
    QFETCH(QString, workingDirectory);
    SingleInstance first(nullptr, connection(QStringLiteral("first")), m_service);
    QCOMPARE(first.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Registered);
    QSignalSpy received(&first, &SingleInstance::commandLineReceived);

    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    QCOMPARE(later.start({QStringLiteral("ormelind"), QStringLiteral("doc.pdf")}, workingDirectory),
             SingleInstance::Outcome::Failed);
    QVERIFY2(later.errorMessage().contains(QStringLiteral("absolute")),
             qPrintable(later.errorMessage()));
    // A start that follows with its folder named outright is taken.
    SingleInstance next(nullptr, connection(QStringLiteral("next")), m_service);
    QCOMPARE(
        next.start({QStringLiteral("ormelind"), QStringLiteral("doc.pdf")}, QStringLiteral("/tmp")),
        SingleInstance::Outcome::Forwarded);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(1).toString(), QStringLiteral("/tmp"));
}

void TestSingleInstance::nameFreedWhenInstanceEnds()
{
    QDBusConnection bus = connection(QStringLiteral("first"));
    {
        SingleInstance first(nullptr, bus, m_service);
        QCOMPARE(first.start({}, QString()), SingleInstance::Outcome::Registered);
    }
    QVERIFY(!bus.interface()->isServiceRegistered(m_service));
    SingleInstance next(nullptr, connection(QStringLiteral("next")), m_service);
    QCOMPARE(next.start({}, QString()), SingleInstance::Outcome::Registered);
}

void TestSingleInstance::noSessionBus()
{
    const QString name = QStringLiteral("nowhere");
    m_connections << name;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name);
    QVERIFY(!bus.isConnected());
    SingleInstance alone(nullptr, bus, m_service);
    QCOMPARE(alone.start({}, QString()), SingleInstance::Outcome::NoSessionBus);
}

void TestSingleInstance::ownerThatDoesNotAnswer()
{
    // Something owns the name but offers no such object.
    QDBusConnection squatter = connection(QStringLiteral("squatter"));
    QVERIFY(squatter.registerService(m_service));
    SingleInstance later(nullptr, connection(QStringLiteral("later")), m_service);
    QCOMPARE(later.start({QStringLiteral("ormelind")}, QStringLiteral("/")),
             SingleInstance::Outcome::Failed);
    QVERIFY(!later.errorMessage().isEmpty());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
