#pragma once

#include "platform/keychain/KeychainAccess.h"

// Generic passwords as Secret Service items with the attributes "service" and "account".
class SecretServiceKeychain : public KeychainStore
{
public:
    bool storePassword(const QString& password, const QString& account,
                       const QString& service) override;
    [[nodiscard]] std::optional<QString> passwordForAccount(const QString& account,
                                                            const QString& service) override;
    ReadStatus readPassword(const QString& account, const QString& service,
                            QString* password) override;
};
