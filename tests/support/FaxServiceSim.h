#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Runs tools/fax-service-sim as a child process for one test: HTTPS on 127.0.0.1 on a free
// port, the account "user" / "secret", a certificate made at start. Every helper is
// synchronous and blocks without running the caller's event loop, so no reply of the code
// under test is delivered while a helper waits. The process ends with this object.
class FaxServiceSim : public QObject
{
    Q_OBJECT
public:
    explicit FaxServiceSim(QObject* parent = nullptr);
    ~FaxServiceSim() override;

    static QString username() { return QStringLiteral("user"); }
    static QString password() { return QStringLiteral("secret"); }

    // Starts the stand-in (extra command-line switches appended, e.g. "--step-ms", "50") and
    // waits for it to listen. False, with a warning, when it does not come up.
    bool start(const QStringList& extraArgs = {});

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString host() const; // "127.0.0.1:<port>"
    [[nodiscard]] QString caCertificatePath() const { return m_caCertificatePath; }

    // Points the installation settings (XML-RPC host, JSON API host, extra CA certificate)
    // at this stand-in.
    void useForService();

    // POSTs `body` to a control endpoint: a path starting with "/" is taken as it is,
    // otherwise it names an endpoint under "/control/" ("" is "/control" itself, where
    // failures are switched on). True when the stand-in accepted it.
    bool control(const QString& path, const QJsonObject& body);
    // Opens one more listener of the stand-in on 127.0.0.1 with the same certificate, serving
    // the same service (e.g. the target of a redirect); its port, or 0 when it failed.
    quint16 openListener();
    // Every service request received since the start or the last reset, in order; each an
    // object with "path", "method", "headers" (object), "body" (text) and "port" (the
    // listener's).
    [[nodiscard]] QJsonArray requests();
    // Every session the stand-in knows, in the order they started; each an object with
    // "SessionID" and "status" (the schedule's or a fixed one; empty once ended and not yet
    // asked about). With a long step, a test moves each session itself through the
    // "session" endpoint.
    [[nodiscard]] QJsonArray sessions();
    // Clears every failure switch and the recorded requests.
    void reset();

private:
    struct Exchange
    {
        int status = 0; // 0: no HTTP answer
        QByteArray body;
    };
    Exchange exchange(const QByteArray& method, const QByteArray& path, const QByteArray& body);
    void stop();

    QProcess* m_process = nullptr;
    quint16 m_port = 0;
    QString m_caCertificatePath;
};
