/*
 * Runs the fax-service-sim program as a child process and drives it for tests. start() launches it
 * from the test binary's own folder with port 0 and the fixed account. It then reads the first
 * stdout line to learn the listening port and the CA certificate path. control(), openListener(),
 * requests(), sessions() and reset() each make one blocking HTTPS request through exchange(), and
 * all of them yield status 0 or empty results until start() has succeeded. stop() ends the process
 * and clears the port and certificate path; start(), each failure inside start() and the
 * destructor call it.
 */
#include "support/FaxServiceSim.h"

#include "platform/InstallationSettings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtDebug>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Applied twice in start(), once to the process launch and once to the wait for the first output
// line, so start() can block for up to about two minutes.
constexpr int kStartTimeoutMs = 60000;
// Bounds the TLS handshake and, separately, the whole read of one answer in exchange().
constexpr int kExchangeTimeoutMs = 30000;

} // namespace

FaxServiceSim::FaxServiceSim(QObject* parent) : QObject(parent) {}

FaxServiceSim::~FaxServiceSim()
{
    stop();
}

bool FaxServiceSim::start(const QStringList& extraArgs)
{
    stop();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test die without running its destructors, the stand-in goes too.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fax-service-sim"));
    m_process->start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                          QStringLiteral("--username"), username(),
                                          QStringLiteral("--password"), password()} +
                                  extraArgs);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "fax-service-sim did not start:" << program << m_process->errorString();
        stop();
        return false;
    }

    // One deadline for the whole loop, so several partial reads still share the single 60 s limit
    // instead of each getting their own.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running ||
            !m_process->waitForReadyRead(int(deadline.remainingTime()))) {
            if (m_process->canReadLine())
                break;
            qWarning() << "fax-service-sim did not report its port";
            stop();
            return false;
        }
    }
    const QList<QByteArray> words = m_process->readLine().trimmed().split(' ');
    bool portOk = false;
    // For a first line "LISTENING 43117 /tmp/d/ca.pem" the words are three and the port is 43117.
    // A different first word, fewer than three words, or a number above 65535 (toUShort fails)
    // leaves the port at 0, which the next check turns into a failure.
    m_port = words.size() >= 3 && words.at(0) == "LISTENING" ? words.at(1).toUShort(&portOk) : 0;
    if (!portOk || m_port == 0) {
        qWarning() << "fax-service-sim printed an unexpected first line" << words;
        stop();
        return false;
    }
    // The path is the rest of the line and may hold blanks.
    m_caCertificatePath = QFile::decodeName(words.mid(2).join(' '));
    return true;
}

QString FaxServiceSim::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void FaxServiceSim::useForService()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(host(), QLatin1String(InstallationSettings::kXmlRpcHostKey));
    defaults.setObject(host(), QLatin1String(InstallationSettings::kJsonApiHostKey));
    defaults.setObject(m_caCertificatePath, QLatin1String(InstallationSettings::kCaCertificateKey));
    defaults.synchronize();
}

bool FaxServiceSim::control(const QString& path, const QJsonObject& body)
{
    QString fullPath = path;
    // "step" becomes "/control/step", "" becomes "/control", and "/control/reset" is kept as it
    // is.
    if (!fullPath.startsWith(QLatin1Char('/')))
        fullPath = fullPath.isEmpty() ? QStringLiteral("/control")
                                      : QStringLiteral("/control/") + fullPath;
    const Exchange result =
        exchange("POST", fullPath.toUtf8(), QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Status 0, which exchange() returns when no HTTP answer came, counts as a refusal as well.
    if (result.status != 200)
        qWarning() << "fax-service-sim refused" << fullPath << body << "with" << result.status
                   << result.body;
    return result.status == 200;
}

quint16 FaxServiceSim::openListener()
{
    const Exchange result = exchange("POST", "/control/listener", "{}");
    if (result.status != 200)
        qWarning() << "fax-service-sim opened no listener:" << result.status << result.body;
    // A failed answer usually has no JSON body, so the lookup yields 0. The range check keeps the
    // cast to quint16 from wrapping a larger number.
    const int port = QJsonDocument::fromJson(result.body)[QLatin1String("port")].toInt();
    return port > 0 && port <= 65535 ? quint16(port) : 0;
}

QJsonArray FaxServiceSim::requests()
{
    const Exchange result = exchange("GET", "/control/requests", QByteArray());
    if (result.status != 200)
        qWarning() << "fax-service-sim gave no request list:" << result.status << result.body;
    // An unparsable or non-array body gives an empty array.
    return QJsonDocument::fromJson(result.body).array();
}

QJsonArray FaxServiceSim::sessions()
{
    const Exchange result = exchange("GET", "/control/sessions", QByteArray());
    if (result.status != 200)
        qWarning() << "fax-service-sim gave no session list:" << result.status << result.body;
    return QJsonDocument::fromJson(result.body).array();
}

void FaxServiceSim::reset()
{
    // The full path is passed so control() uses it unchanged.
    control(QStringLiteral("/control/reset"), {});
}

FaxServiceSim::Exchange FaxServiceSim::exchange(const QByteArray& method, const QByteArray& path,
                                                const QByteArray& body)
{
    Exchange result;
    // Before start() or after stop() there is no process, and the result keeps status 0.
    if (!m_process)
        return result;
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_caCertificatePath);
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForEncrypted(kExchangeTimeoutMs)) {
        qWarning() << "no TLS connection to fax-service-sim:" << socket.errorString();
        return result;
    }
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: " + host().toLatin1() +
                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray answer;
    const QDeadlineTimer deadline(kExchangeTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // remainingTime() is 0 once expired; the floor of 1 ms keeps the wait short and positive.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    // Bytes that arrived together with the disconnect are collected here.
    answer += socket.readAll();

    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three words, and the second one gives the status 200.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return result;
    result.status = statusLine.at(1).toInt();
    // Everything after the blank line is returned as it stands.
    result.body = answer.mid(headEnd + 4);
    return result;
}

void FaxServiceSim::stop()
{
    if (!m_process)
        return;
    // A polite terminate comes first, and kill() only follows if the process has not ended after
    // 10 s.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }
    // A crash or a sanitizer report of the stand-in shows up here.
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0)
        qWarning() << "fax-service-sim ended with status" << m_process->exitCode();
    // Deleted at once rather than later, because no event loop runs in these helpers and start()
    // creates the next process straight away.
    delete m_process;
    m_process = nullptr;
    m_port = 0;
    m_caCertificatePath.clear();
}
