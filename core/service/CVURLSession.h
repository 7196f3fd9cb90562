#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class CVHttpsPost;
class QByteArray;
class QNetworkAccessManager;
class QNetworkRequest;

// The parent of every CVHttpsPost in flight; tells when one has ended. At most
// kMaximumConnections posts run at once (as many connections as a browser opens to one host);
// the others wait their turn in the order they were made.
class CVURLSessionPosts : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaximumConnections = 6;

    using QObject::QObject;
    void enqueue(CVHttpsPost* post);

Q_SIGNALS:
    // Emitted when a post ends, before its caller handles it.
    void postFinished(CVHttpsPost* post);

private:
    void startWaiting();

    int m_running = 0;
    QList<QPointer<CVHttpsPost>> m_waiting;
};

// The process's one URL session.
namespace CVURLSession {

// The shared QNetworkAccessManager; it lives on the main thread and must be used there only.
// Made on first use; shut down (its pooled connections closed, then deleted) while the
// application object is being destroyed.
QNetworkAccessManager* shared();

// Starts a POST that goes on the wire exactly once, on a connection of its own (the service's
// calls must never be resent), as soon as fewer than kMaximumConnections run. The post is a
// child of posts() until its caller takes or deletes it, which the caller does after its
// `finished` signal. Main thread only.
CVHttpsPost* post(const QNetworkRequest& request, const QByteArray& body);
CVURLSessionPosts* posts();

// Trusts the installation's extra CA certificate (if one is configured) in addition to the
// system's. Peer verification is never switched off. May be called from any thread.
void applyTlsSettings(QNetworkRequest& request);
// Loads what applyTlsSettings() needs on a worker, so the first request does not wait for it
// on the main thread. Nothing to do without an extra certificate.
void prepareTlsSettings();

} // namespace CVURLSession
