#include "platform/addressbook/UniqueIdSet.h"

QString UniqueIdSet::claim(const QString& id)
{
    if (!m_ids.contains(id)) {
        m_ids.insert(id);
        return id;
    }
    // Ids are never given back, so every suffix below the stored one stays taken.
    int& next = m_nextSuffix[id];
    if (next < 2)
        next = 2;
    QString candidate;
    for (;; ++next) {
        candidate = id + QLatin1Char('#') + QString::number(next);
        if (!m_ids.contains(candidate))
            break;
    }
    ++next;
    m_ids.insert(candidate);
    return candidate;
}
