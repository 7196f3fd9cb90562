/*
 * Keeps passwords in a hash keyed by (service, account), with every member behind one mutex.
 * setFailing() makes stores and reads fail without touching the stored items, and clear() empties
 * the items but keeps the failing flag.
 */
#include "platform/keychain/InMemoryKeychain.h"

#include <QMutexLocker>

bool InMemoryKeychain::storePassword(const QString& password, const QString& account,
                                     const QString& service)
{
    QMutexLocker lock(&m_mutex);
    if (m_failing)
        return false;
    // An existing password for the same pair is replaced.
    m_items.insert({service, account}, password);
    return true;
}

std::optional<QString> InMemoryKeychain::passwordForAccount(const QString& account,
                                                            const QString& service)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind({service, account});
    // While failing this answers nullopt, exactly as for a missing item; readPassword() answers
    // Unavailable instead.
    if (m_failing || it == m_items.cend())
        return std::nullopt;
    return *it;
}

void InMemoryKeychain::setFailing(bool failing)
{
    QMutexLocker lock(&m_mutex);
    m_failing = failing;
}

void InMemoryKeychain::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
}

KeychainStore::ReadStatus InMemoryKeychain::readPassword(const QString& account,
                                                         const QString& service, QString* password)
{
    QMutexLocker lock(&m_mutex);
    if (m_failing)
        return ReadStatus::Unavailable;
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return ReadStatus::NotFound;
    if (password)
        *password = *it;
    return ReadStatus::Found;
}
