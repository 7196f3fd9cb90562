#include "platform/InstallationSettings.h"

#include "platform/UserDefaults.h"

namespace {

QString settingOr(const char* key, const char* fallback)
{
    const QString value =
        UserDefaults::standardUserDefaults().stringForKey(QLatin1String(key)).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

} // namespace

namespace InstallationSettings {

QString xmlRpcHost()
{
    return settingOr(kXmlRpcHostKey, ORMELIND_XMLRPC_HOST);
}

QString jsonApiHost()
{
    return settingOr(kJsonApiHostKey, ORMELIND_JSON_API_HOST);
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

} // namespace InstallationSettings
