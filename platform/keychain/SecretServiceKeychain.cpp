/*
 * Stores and reads generic passwords through libsecret, keyed by the two string attributes
 * "service" and "account" under one shared schema. Storing writes to the default collection with a
 * label built from both values. Reading looks the pair up. When no secret and no error come back,
 * mayBeLocked checks whether the default collection or a matching item is locked, so a locked
 * keyring reports Unavailable rather than NotFound. passwordForAccount is readPassword with the
 * status folded into an optional.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include <libsecret/secret.h>

namespace {

// Built once as a function-local static, so every call returns the same address. The entry with a
// null name ends the attribute list, and the trailing zero and null pointers fill the struct's
// reserved fields.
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

// Whether a password of the pair may lie in a locked place: the default collection is locked,
// or a matching item is. A locked keyring that cannot show an unlock prompt answers a lookup
// with "no item", which must not pass for an absent password. Unknown counts as locked.
bool mayBeLocked(const QByteArray& serviceUtf8, const QByteArray& accountUtf8)
{
    GError* error = nullptr;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    // A service that cannot be reached leaves the answer unknown, and the rule above turns that
    // into true.
    if (error || !secretService) {
        if (error)
            g_error_free(error);
        return true;
    }
    bool locked = false;
    SecretCollection* collection = secret_collection_for_alias_sync(
        secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // The error is freed and reset to null so the item search below can reuse the same variable. A
    // null collection without an error leaves locked false and goes on to the item search.
    if (error) {
        g_error_free(error);
        error = nullptr;
        locked = true;
    } else if (collection) {
        locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
    }
    // The item search runs only while nothing is known to be locked. SECRET_SEARCH_ALL also
    // returns locked items, so a locked item of the pair is found even where the plain lookup
    // found nothing.
    if (!locked) {
        // The table has no destroy functions: keys point at literals and values into the caller's
        // byte arrays, which outlive the search.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"),
                            const_cast<char*>(serviceUtf8.constData()));
        g_hash_table_insert(attributes, const_cast<char*>("account"),
                            const_cast<char*>(accountUtf8.constData()));
        GList* items = secret_service_search_sync(secretService, genericPasswordSchema(),
                                                  attributes, SECRET_SEARCH_ALL, nullptr, &error);
        g_hash_table_unref(attributes);
        if (error) {
            g_error_free(error);
            locked = true;
        }
        // A single locked match is enough to answer true. After an error the loop walks whatever
        // list came back, possibly none.
        for (GList* item = items; item; item = item->next) {
            if (secret_item_get_locked(SECRET_ITEM(item->data)))
                locked = true;
        }
        g_list_free_full(items, g_object_unref);
    }
    g_object_unref(secretService);
    return locked;
}

} // namespace

bool SecretServiceKeychain::storePassword(const QString& password, const QString& account,
                                          const QString& service)
{
    const QByteArray secret = password.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    const QByteArray serviceUtf8 = service.toUtf8();
    // For service "mail" and account "anna" the label reads "mail (anna)".
    const QByteArray label = serviceUtf8 + " (" + accountUtf8 + ")";
    GError* error = nullptr;
    // After the cancellable and error arguments come attribute name/value pairs, closed by
    // nullptr.
    const gboolean stored = secret_password_store_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
        nullptr, &error, "service", serviceUtf8.constData(), "account", accountUtf8.constData(),
        nullptr);
    // An error wins over the returned flag.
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
    // NotFound and Unavailable both give nullopt, so a caller that must tell a missing password
    // from a locked keyring uses readPassword.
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
    // Any error means the keychain could not be read. A secret returned alongside the error is
    // freed unused.
    if (error) {
        g_error_free(error);
        if (secret)
            secret_password_free(secret);
        return ReadStatus::Unavailable;
    }
    // No secret and no error: either the pair has no password, or it lies where the lookup could
    // not reach. mayBeLocked decides which.
    if (!secret)
        return mayBeLocked(serviceUtf8, accountUtf8) ? ReadStatus::Unavailable
                                                     : ReadStatus::NotFound;
    // password may be null when only the status is wanted. The secret is released with libsecret's
    // own free in both cases.
    if (password)
        *password = QString::fromUtf8(secret);
    secret_password_free(secret);
    return ReadStatus::Found;
}
