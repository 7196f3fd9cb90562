/*
 * Routes every static KeychainAccess call to one process-wide store, held in a shared_ptr under a
 * mutex. currentStore() creates the Secret Service store on first use, and again after
 * setStore(nullptr). Each call copies the pointer under the lock and calls the store after the
 * lock is released. A store replaced during a call therefore lives until that call returns, and a
 * slow store never blocks setStore().
 */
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

KeychainStore::ReadStatus KeychainAccess::readPassword(const QString& account,
                                                       const QString& service, QString* password)
{
    return currentStore()->readPassword(account, service, password);
}

// This default maps only to Found or NotFound, never Unavailable; a null `password` asks for the
// status alone.
KeychainStore::ReadStatus KeychainStore::readPassword(const QString& account,
                                                      const QString& service, QString* password)
{
    const std::optional<QString> found = passwordForAccount(account, service);
    if (!found)
        return ReadStatus::NotFound;
    if (password)
        *password = *found;
    return ReadStatus::Found;
}

void KeychainAccess::setStore(std::shared_ptr<KeychainStore> store)
{
    QMutexLocker lock(&s_mutex);
    s_store = std::move(store);
}
