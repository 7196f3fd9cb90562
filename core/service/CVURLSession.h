#pragma once

#include <QObject>

class CVHttpsPost;
class QByteArray;
class QNetworkAccessManager;
class QNetworkRequest;

// The parent of every CVHttpsPost in flight; tells when one has ended.
class CVURLSessionPosts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    // Emitted when a post ends, before its caller handles it.
    void postFinished(CVHttpsPost* post);
};

// The process's one URL session.
namespace CVURLSession {

// The shared QNetworkAccessManager; it lives on the main thread and must be used there only.
// Made on first use; shut down (its pooled connections closed, then deleted) while the
// application object is being destroyed.
QNetworkAccessManager* shared();

// Starts a POST that goes on the wire exactly once, on a connection of its own (the service's
// calls must never be resent). The post is a child of posts() until its caller deletes it,
// which the caller does after its `finished` signal. Main thread only.
CVHttpsPost* post(const QNetworkRequest& request, const QByteArray& body);
CVURLSessionPosts* posts();

// Trusts the installation's extra CA certificate (if one is configured) in addition to the
// system's. Peer verification is never switched off. May be called from any thread.
void applyTlsSettings(QNetworkRequest& request);

} // namespace CVURLSession
