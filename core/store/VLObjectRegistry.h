#pragma once

#include <QHash>

#include <memory>
#include <vector>

class VLManagedObject;

// Records of one entity by their key. Keys are SQLite row ids, handed out one above the largest
// so far and therefore dense: they index pages of slots directly, without hashing; keys beyond
// kDirectKeys (only a file written by someone else has them) go to a hash table.
class VLObjectRegistry
{
public:
    VLObjectRegistry() = default;
    VLObjectRegistry(VLObjectRegistry&&) noexcept = default;
    VLObjectRegistry& operator=(VLObjectRegistry&&) noexcept = default;
    ~VLObjectRegistry();

    // The record of the key, none when there is none.
    [[nodiscard]] VLManagedObject* value(qint64 key) const;
    // The place for the key's record, made when missing (holding none then). Valid until the
    // registry is next changed.
    VLManagedObject*& slot(qint64 key);
    void remove(qint64 key);

    static constexpr qint64 kDirectKeys = qint64(1) << 24;

private:
    static constexpr int kPageBits = 8;
    static constexpr qint64 kPageSize = qint64(1) << kPageBits;
    struct Page
    {
        VLManagedObject* slots[kPageSize] = {};
    };

    std::vector<std::unique_ptr<Page>> m_pages;
    QHash<qint64, VLManagedObject*> m_sparse;
};
