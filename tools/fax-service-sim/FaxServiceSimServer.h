#pragma once

#include "FailureInjection.h"
#include "HttpRequest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <optional>

class HttpConnection;
class QSslServer;

// The stand-in for the fax service: XML-RPC on "/RPC2", the token endpoint and the control
// endpoints that tests use to inject failures and to inspect what arrived.
class FaxServiceSimServer : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString username;
        QString password;
    };

    FaxServiceSimServer(const Account& account, int stepMs, QObject* parent = nullptr);
    ~FaxServiceSimServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(const QSslConfiguration& tls, quint16 port, QString* error);
    [[nodiscard]] quint16 serverPort() const;

private:
    struct Answer
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        HttpHeaders headers;
    };

    struct Session
    {
        quint64 number = 0; // in the order of starts; 0 for a session made by /control/session
        qint64 createdMs = 0;
        QString outcome;                    // decided when the session ends; empty until then
        std::optional<QString> fixedStatus; // set through /control/session, stops the schedule
        qint64 fixedStatusCode = 200;
    };

    QSslServer* openListener(quint16 port, QString* error);
    void acceptConnections(QSslServer* server);
    void handleRequest(HttpConnection* connection, const HttpRequest& request);
    Answer handleControl(const HttpRequest& request);
    Answer handleRpc(const HttpRequest& request);
    Answer handleToken(const HttpRequest& request);
    Answer sessionInitiate(const QVariantList& params);
    Answer sessionStatus(const QVariantList& params);
    // The status the schedule or a fixed status gives; empty once the session has ended and
    // no status request has decided its outcome yet.
    [[nodiscard]] QString scheduledStatus(const Session& session) const;
    [[nodiscard]] QJsonArray sessionList() const;
    [[nodiscard]] bool authorized(const HttpRequest& request) const;
    void record(const HttpRequest& request, quint16 port);

    // The first injection of `kind`-class that matches; counts it as used.
    std::optional<FailureInjection> takeAnswerInjection(const QString& requestKey);
    std::optional<FailureInjection> takeInjection(FailureInjection::Kind kind,
                                                  const QString& requestKey);

    static Answer xmlAnswer(const QByteArray& body);
    static Answer jsonAnswer(int status, const QJsonObject& object);
    static Answer textAnswer(int status, const QByteArray& text);

    Account m_account;
    int m_stepMs;
    QSslConfiguration m_tls;
    QSslServer* m_server = nullptr; // the first listener; /control/listener opens more
    QElapsedTimer m_clock;
    QHash<QString, Session> m_sessions;
    quint64 m_sessionCounter = 0;
    QList<FailureInjection> m_injections;
    QJsonArray m_requests;
};
