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

    // Replaces the store for the whole process; nullptr restores the Secret Service.
    static void setStore(std::shared_ptr<KeychainStore> store);
};
