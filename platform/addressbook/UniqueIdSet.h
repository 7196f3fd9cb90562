#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Hands out ids that are unique within one set: an id already taken gets the suffix "#n" with
// the smallest n from 2 that is still free. Many cards sharing one id cost linear time: the
// search for a free suffix goes on where the last one for that id stopped.
class UniqueIdSet
{
public:
    // `id` itself, or `id#n` when `id` is taken; either way taken from then on.
    QString claim(const QString& id);
    [[nodiscard]] bool contains(const QString& id) const { return m_ids.contains(id); }

private:
    QSet<QString> m_ids;
    QHash<QString, int> m_nextSuffix; // by id: no suffix below this one is free
};
