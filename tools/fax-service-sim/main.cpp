// fax-service-sim: a local stand-in for the fax service over HTTPS on 127.0.0.1, for tests and
// the demo. See README.md for the switches and the control endpoints.

#include "FaxServiceSimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Index 1 is written by the signal handler and index 0 is watched by the event loop; both stay -1
// until socketpair succeeds.
int s_signalPipe[2] = {-1, -1};

// Only write() runs here, since it may be called from a signal handler; the quitting itself
// happens in the event loop.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop normally, so the temporary certificate folder is
// removed on the way out.
void quitOnTerminationSignals(QCoreApplication& app)
{
    // If socketpair fails, no handlers are installed, and SIGTERM and SIGINT keep their default
    // action, which ends the process without the cleanup.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // Reading the byte drains the socket so the notifier doesn't fire again; quit makes
        // app.exec() return, so the QTemporaryDir in main is destroyed.
        [[maybe_unused]] const auto got = ::read(s_signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Every start-up error prints one prefixed line to stderr and exits with code 2.
int failWith(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("fax-service-sim: ") + message + QLatin1Char('\n')),
               stderr);
    return 2;
}

bool makeSelfSignedCertificate(const QString& certPath, const QString& keyPath, QString* error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished returns false after 60 seconds or when openssl can't be started, and
    // errorString then gives the reason.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl could not make a certificate: %1 %2")
                     .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool loadTls(const QString& certPath, const QString& keyPath, QSslConfiguration* tls,
             QString* error)
{
    // Every PEM certificate in the file becomes the chain, in file order.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certPath, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("no PEM certificate in %1").arg(certPath);
        return false;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(keyPath, keyFile.errorString());
        return false;
    }
    const QByteArray keyData = keyFile.readAll();
    // RSA is tried first and then EC; no passphrase is given, so an encrypted key fails both.
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("no unencrypted RSA or EC private key in %1").arg(keyPath);
        return false;
    }
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setLocalCertificateChain(chain);
    tls->setPrivateKey(key);
    tls->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    tls->setProtocol(QSsl::TlsV1_2OrLater);
    // ALPN offers only http/1.1.
    tls->setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return true;
}

} // namespace

// Order: read and check the switches, obtain a certificate, build the TLS setup, install the
// signal handling, listen, then print the ready line and run the event loop.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fax-service-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in for the fax service, serving HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption userOption(QStringLiteral("username"), QStringLiteral("Account name."),
                                        QStringLiteral("U"), QStringLiteral("user"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Account password."),
                                            QStringLiteral("P"), QStringLiteral("secret"));
    const QCommandLineOption certOption(QStringLiteral("cert"),
                                        QStringLiteral("Server certificate (PEM)."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("Unencrypted private key (PEM)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption stepOption(
        QStringLiteral("step-ms"), QStringLiteral("Time between session states (milliseconds)."),
        QStringLiteral("N"), QStringLiteral("200"));
    parser.addOptions({portOption, userOption, passwordOption, certOption, keyOption, stepOption});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return failWith(QStringLiteral("unexpected argument %1; see --help")
                            .arg(parser.positionalArguments().first()));
    bool portOk = false;
    // toUInt rejects negative text; "70000" parses but fails the range check.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535)
        return failWith(QStringLiteral("--port takes a number from 0 to 65535"));
    bool stepOk = false;
    const int stepMs = parser.value(stepOption).toInt(&stepOk);
    if (!stepOk || stepMs < 0)
        return failWith(QStringLiteral("--step-ms takes a whole number from 0"));
    // The two switches must come together, so when certPath is empty keyPath is empty as well.
    if (parser.isSet(certOption) != parser.isSet(keyOption))
        return failWith(QStringLiteral("--cert and --key go together"));

    // Created up front but used only when no certificate was given; its folder is removed when
    // main returns, including on the failWith paths.
    QTemporaryDir scratch;
    QString certPath = parser.value(certOption);
    QString keyPath = parser.value(keyOption);
    QString error;
    if (certPath.isEmpty()) {
        if (!scratch.isValid())
            return failWith(QStringLiteral("no temporary folder: %1").arg(scratch.errorString()));
        certPath = scratch.filePath(QStringLiteral("cert.pem"));
        keyPath = scratch.filePath(QStringLiteral("key.pem"));
        if (!makeSelfSignedCertificate(certPath, keyPath, &error))
            return failWith(error);
    }
    QSslConfiguration tls;
    if (!loadTls(certPath, keyPath, &tls, &error))
        return failWith(error);

    // Installed before listening, so a signal that arrives while serving ends the event loop
    // normally.
    quitOnTerminationSignals(app);
    FaxServiceSimServer server({parser.value(userOption), parser.value(passwordOption)}, stepMs);
    if (!server.listen(tls, static_cast<quint16>(port), &error))
        return failWith(QStringLiteral("cannot listen: %1").arg(error));

    // Prints the bound port, which is the real one even when 0 was asked for, and the absolute
    // certificate path, then flushes so a process reading the pipe sees the line at once.
    std::fprintf(stdout, "LISTENING %u %s\n", unsigned(server.serverPort()),
                 QFile::encodeName(QFileInfo(certPath).absoluteFilePath()).constData());
    std::fflush(stdout);
    return app.exec();
}
