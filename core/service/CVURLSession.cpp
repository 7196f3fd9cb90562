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
#include <QThreadPool>

#include <memory>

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

void CVURLSessionPosts::enqueue(CVHttpsPost* post)
{
    enum class State
    {
        Waiting,
        Running,
        Ended
    };
    auto state = std::make_shared<State>(State::Waiting);
    // A post ends with its `finished`, or when it is deleted before (its caller went): either
    // way its turn goes to the next.
    const auto end = [this, state] {
        if (*state == State::Running) {
            --m_running;
            *state = State::Ended;
            startWaiting();
        }
        *state = State::Ended;
    };
    connect(post, &CVHttpsPost::started, this, [this, state] {
        *state = State::Running;
        ++m_running;
    });
    connect(post, &CVHttpsPost::finished, this, [this, post, end] {
        end();
        Q_EMIT postFinished(post);
    });
    connect(post, &QObject::destroyed, this, end);
    m_waiting.append(post);
    startWaiting();
}

void CVURLSessionPosts::startWaiting()
{
    while (m_running < kMaximumConnections && !m_waiting.isEmpty()) {
        const QPointer<CVHttpsPost> next = m_waiting.takeFirst();
        if (next)
            next->start();
    }
}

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
    parent->enqueue(post);
    return post;
}

namespace {

// The configuration that trusts the system's certificates and the one in `path`. The system's
// certificates are loaded once per certificate file (a changed file is read again): loading
// them takes a tenth of a second.
QSslConfiguration tlsConfiguration(const QString& path)
{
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
    return cachedConfiguration;
}

} // namespace

void applyTlsSettings(QNetworkRequest& request)
{
    const QString path = InstallationSettings::caCertificatePath();
    if (!path.isEmpty())
        request.setSslConfiguration(tlsConfiguration(path));
}

void prepareTlsSettings()
{
    const QString path = InstallationSettings::caCertificatePath();
    if (!path.isEmpty())
        QThreadPool::globalInstance()->start([path] { tlsConfiguration(path); });
}

} // namespace CVURLSession
