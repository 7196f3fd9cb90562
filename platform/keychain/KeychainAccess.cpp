#include "platform/keychain/KeychainAccess.h"

#include "platform/keychain/SecretServiceKeychain.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex s_mutex;
std::shared_ptr<KeychainStore> s_store;

std::shared_ptr<KeychainStore> currentStore()
{
    QMutexLocker lock(&s_mutex);
    if (!s_store)
        s_store = std::make_shared<SecretServiceKeychain>();
    return s_store;
}

} // namespace

bool KeychainAccess::storePassword(const QString& password, const QString& account,
                                   const QString& service)
{
    return currentStore()->storePassword(password, account, service);
}

std::optional<QString> KeychainAccess::passwordForAccount(const QString& account,
                                                          const QString& service)
{
    return currentStore()->passwordForAccount(account, service);
}

void KeychainAccess::setStore(std::shared_ptr<KeychainStore> store)
{
    QMutexLocker lock(&s_mutex);
    s_store = std::move(store);
}
