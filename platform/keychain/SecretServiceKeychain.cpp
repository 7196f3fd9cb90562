#include "platform/keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

namespace {

const SecretSchema* genericPasswordSchema()
{
    // Items are matched by their attributes alone, not by the schema name.
    static const SecretSchema schema = {"org.ormelind.GenericPassword",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

} // namespace

bool SecretServiceKeychain::storePassword(const QString& password, const QString& account,
                                          const QString& service)
{
    const QByteArray secret = password.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray label = serviceUtf8 + " (" + accountUtf8 + ")";
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
        nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(),
        nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return stored;
}

std::optional<QString> SecretServiceKeychain::passwordForAccount(const QString& account,
                                                                 const QString& service)
{
    QString password;
    if (readPassword(account, service, &password) != ReadStatus::Found)
        return std::nullopt;
    return password;
}

KeychainStore::ReadStatus SecretServiceKeychain::readPassword(const QString& account,
                                                              const QString& service,
                                                              QString* password)
{
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray serviceUtf8 = service.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(genericPasswordSchema(), nullptr, &error, "service",
                                                serviceUtf8.constData(), "account",
                                                accountUtf8.constData(), nullptr);
    if (error) {
        g_error_free(error);
        if (secret)
            secret_password_free(secret);
        return ReadStatus::Unavailable;
    }
    if (!secret)
        return ReadStatus::NotFound;
    if (password)
        *password = QString::fromUtf8(secret);
    secret_password_free(secret);
    return ReadStatus::Found;
}
