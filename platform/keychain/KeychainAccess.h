#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where generic passwords are kept. The default store is the Secret Service (libsecret's
// synchronous calls); tests install an InMemoryKeychain instead.
class KeychainStore
{
public:
    virtual ~KeychainStore() = default;
    // Stores `password` for the pair, replacing an existing item. False when the store refused.
    virtual bool storePassword(const QString& password, const QString& account,
                               const QString& service) = 0;
    // The password of the pair; nullopt when there is no item or the lookup failed.
    [[nodiscard]] virtual std::optional<QString> passwordForAccount(const QString& account,
                                                                    const QString& service) = 0;

    enum class ReadStatus
    {
        Found,
        NotFound,
        Unavailable, // locked, unreachable or refused: whether an item exists is unknown
    };
    // Like passwordForAccount(), but tells an absent item from a store that could not answer,
    // so a window can say so instead of showing an empty password. A store that cannot tell
    // them apart answers NotFound for both.
    virtual ReadStatus readPassword(const QString& account, const QString& service,
                                    QString* password);
};

// The keychain access helper: generic passwords by account and service, with no access group.
// Every member may be called from any thread; the calls block until the store has answered.
class KeychainAccess
{
public:
    KeychainAccess() = delete;

    // The application's one item: service "calnivo Fax", account "password" (the literal word).
    static constexpr const char* kFaxService = "calnivo Fax";
    static constexpr const char* kPasswordAccount = "password";

    static bool storePassword(const QString& password, const QString& account,
                              const QString& service);
    [[nodiscard]] static std::optional<QString> passwordForAccount(const QString& account,
                                                                   const QString& service);
    static KeychainStore::ReadStatus readPassword(const QString& account, const QString& service,
                                                  QString* password);

    // Replaces the store for the whole process; nullptr restores the Secret Service.
    static void setStore(std::shared_ptr<KeychainStore> store);
};
