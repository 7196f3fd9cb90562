#include "platform/InstallationSettings.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QMutex>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

QString settingOr(const char* key, const char* fallback)
{
    const QString value =
        UserDefaults::standardUserDefaults().stringForKey(QLatin1String(key)).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// A service host is a host with an optional port and nothing else. Anything more is refused,
// with a line in the log (once per value, and never with the value itself): a user name and
// password in the host would travel beside the keyring's and lie in the settings file in the
// clear, and a path or query would change the address the calls go to.
QString hostSettingOr(const char* key, const char* fallback)
{
    const QString value = settingOr(key, fallback);
    const QUrl url(QStringLiteral("https://") + value, QUrl::StrictMode);
    const bool credentials = value.contains(QLatin1Char('@'));
    if (!credentials && url.isValid() && !url.host().isEmpty() && url.path().isEmpty() &&
        !url.hasQuery() && !url.hasFragment())
        return value;
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker lock(&mutex);
    const QString seen = QLatin1String(key) + QLatin1Char('=') + value;
    if (!logged.contains(seen)) {
        logged.insert(seen);
        systemLog(credentials
                      ? QStringLiteral("The setting %1 holds a user name or password and is not "
                                       "used: the password belongs in the keyring")
                            .arg(QLatin1String(key))
                      : QStringLiteral("The setting %1 is not a host with an optional port and is "
                                       "not used")
                            .arg(QLatin1String(key)));
    }
    return QString::fromUtf8(fallback);
}

} // namespace

namespace InstallationSettings {

QString xmlRpcHost()
{
    return hostSettingOr(kXmlRpcHostKey, ORMELIND_XMLRPC_HOST);
}

QString jsonApiHost()
{
    return hostSettingOr(kJsonApiHostKey, ORMELIND_JSON_API_HOST);
}

QString sipDomain()
{
    return settingOr(kSipDomainKey, ORMELIND_SIP_DOMAIN);
}

QString helpSite()
{
    return settingOr(kHelpSiteKey, ORMELIND_HELP_SITE);
}

QString caCertificatePath()
{
    return UserDefaults::standardUserDefaults()
        .stringForKey(QLatin1String(kCaCertificateKey))
        .trimmed();
}

int exchangeDeadlineSeconds()
{
    constexpr int kDefault = 300;
    const QVariant value =
        UserDefaults::standardUserDefaults().objectForKey(QLatin1String(kExchangeDeadlineKey));
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (!value.isValid() || !ok)
        return kDefault;
    return std::clamp(seconds, 5, 1800);
}

} // namespace InstallationSettings
