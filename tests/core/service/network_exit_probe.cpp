// Makes one HTTPS request through the shared URL session and returns from main with the
// connection still pooled, as a program that used the network does. tst_service_client reads
// what it prints on the way out.
//   network_exit_probe <url> <CA certificate PEM>
#include "core/service/CVURLSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    QNetworkRequest request{QUrl(arguments.at(1))};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(arguments.at(2));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/xml"));
    QNetworkReply* reply = CVURLSession::shared()->post(request, QByteArray("<methodCall/>"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Any HTTP answer will do: what matters is the TLS connection left open.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0 ? 0 : 1;
}
