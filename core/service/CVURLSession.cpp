#include "core/service/CVURLSession.h"

#include "core/service/CVHttpsPost.h"

#include "platform/InstallationSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

namespace {

QPointer<QNetworkAccessManager> s_manager;
QPointer<CVURLSessionPosts> s_posts;

// Runs while the application object still exists. Left to the application's destructor, the
// manager's network thread would close its pooled TLS connections after the application had
// gone, and Qt's TLS layer complains about the missing application then.
void shutDownManager()
{
    if (!s_manager)
        return;
    s_manager->clearConnectionCache();
    delete s_manager;
}

} // namespace

namespace CVURLSession {

QNetworkAccessManager* shared()
{
    QPointer<QNetworkAccessManager>& manager = s_manager;
    Q_ASSERT(QCoreApplication::instance() &&
             QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(shutDownManager);
        // Every request carries the account's credentials: a redirect to another host would
        // hand them over. A 3xx reaches the caller as that status instead.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return manager;
}

CVURLSessionPosts* posts()
{
    Q_ASSERT(QCoreApplication::instance() &&
             QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!s_posts)
        s_posts = new CVURLSessionPosts(QCoreApplication::instance());
    return s_posts;
}

CVHttpsPost* post(const QNetworkRequest& request, const QByteArray& body)
{
    CVURLSessionPosts* parent = posts();
    auto* post = new CVHttpsPost(request, body, parent);
    QObject::connect(post, &CVHttpsPost::finished, parent,
                     [parent, post] { Q_EMIT parent->postFinished(post); });
    post->start();
    return post;
}

void applyTlsSettings(QNetworkRequest& request)
{
    const QString path = InstallationSettings::caCertificatePath();
    if (path.isEmpty())
        return;

    // The system's certificates are loaded once per certificate file; a changed file is read
    // again.
    static QMutex mutex;
    static QString cachedPath;
    static QDateTime cachedModified;
    static QSslConfiguration cachedConfiguration;
    const QDateTime modified = QFileInfo(path).lastModified();

    QMutexLocker lock(&mutex);
    if (path != cachedPath || modified != cachedModified) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
        certificates += QSslCertificate::fromPath(path, QSsl::Pem);
        configuration.setCaCertificates(certificates);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        cachedConfiguration = configuration;
        cachedPath = path;
        cachedModified = modified;
    }
    request.setSslConfiguration(cachedConfiguration);
}

} // namespace CVURLSession
