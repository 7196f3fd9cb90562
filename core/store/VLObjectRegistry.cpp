/*
 * Looks up, makes and clears slots of one entity's registry. A key in [0, kDirectKeys) picks a
 * 256-slot page by its high bits and a slot by its low eight bits; any other key, negative ones
 * included, goes to the hash table.
 */
#include "core/store/VLObjectRegistry.h"

VLObjectRegistry::~VLObjectRegistry() = default;

VLManagedObject* VLObjectRegistry::value(qint64 key) const
{
    if (key >= 0 && key < kDirectKeys) {
        // Key 1000 falls on page 3 (1000 >> 8), slot 232 (1000 & 255). A page never made reads as
        // none.
        const qsizetype page = qsizetype(key >> kPageBits);
        if (page >= qsizetype(m_pages.size()) || !m_pages[page])
            return nullptr;
        return m_pages[page]->slots[key & (kPageSize - 1)];
    }
    return m_sparse.value(key, nullptr);
}

VLManagedObject*& VLObjectRegistry::slot(qint64 key)
{
    if (key >= 0 && key < kDirectKeys) {
        const qsizetype page = qsizetype(key >> kPageBits);
        // Grows the page list to reach the page and makes the page on first use, so only pages
        // that hold keys take memory.
        if (page >= qsizetype(m_pages.size()))
            m_pages.resize(size_t(page) + 1);
        std::unique_ptr<Page>& entry = m_pages[page];
        if (!entry)
            entry = std::make_unique<Page>();
        return entry->slots[key & (kPageSize - 1)];
    }
    return m_sparse[key];
}

void VLObjectRegistry::remove(qint64 key)
{
    if (key >= 0 && key < kDirectKeys) {
        const qsizetype page = qsizetype(key >> kPageBits);
        // Clears only the slot and keeps the page allocated. Removing a key that was never stored
        // does nothing.
        if (page < qsizetype(m_pages.size()) && m_pages[page])
            m_pages[page]->slots[key & (kPageSize - 1)] = nullptr;
        return;
    }
    m_sparse.remove(key);
}
