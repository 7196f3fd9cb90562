#pragma once

#include "platform/keychain/KeychainAccess.h"

#include <QHash>
#include <QMutex>
#include <QPair>

// A keychain held in memory, for tests: install it with KeychainAccess::setStore().
class InMemoryKeychain : public KeychainStore
{
public:
    bool storePassword(const QString& password, const QString& account,
                       const QString& service) override;
    [[nodiscard]] std::optional<QString> passwordForAccount(const QString& account,
                                                            const QString& service) override;
    ReadStatus readPassword(const QString& account, const QString& service,
                            QString* password) override;

    // While set, every call fails as a locked or unreachable keychain would.
    void setFailing(bool failing);
    void clear();

private:
    QMutex m_mutex;
    QHash<QPair<QString, QString>, QString> m_items;
    bool m_failing = false;
};
