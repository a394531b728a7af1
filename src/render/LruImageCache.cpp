#include "render/LruImageCache.h"

namespace pixoranda {

std::optional<QImage> LruImageCache::find(const std::string& key)
{
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return std::nullopt;
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->image;
}

void LruImageCache::insert(const std::string& key, const QImage& image, bool pinned)
{
    if (const auto found = m_index.find(key); found != m_index.end()) {
        m_bytes -= found->second->bytes;
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    m_entries.push_front({ key, image, image.sizeInBytes(), pinned });
    m_index.emplace(key, m_entries.begin());
    m_bytes += image.sizeInBytes();
    evictBeyondBudget();
}

void LruImageCache::evictBeyondBudget()
{
    auto entry = m_entries.end();
    while (m_bytes > m_budget && entry != m_entries.begin()) {
        --entry;
        if (entry == m_entries.begin())
            break; // the newest entry stays
        if (entry->pinned)
            continue;
        m_bytes -= entry->bytes;
        m_index.erase(entry->key);
        entry = m_entries.erase(entry);
    }
}

}
