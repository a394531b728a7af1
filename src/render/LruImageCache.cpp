/*
 * Keeps pictures in a list ordered by last use, with a hash from key to list position for lookups.
 * Insertions go to the front and eviction walks from the back.
 */
#include "render/LruImageCache.h"

namespace pixoranda {

std::optional<QImage> LruImageCache::find(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.cend())
        return std::nullopt;
    // Splicing moves the node itself, so the iterator held in the index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return (*found)->image;
}

std::vector<QImage> LruImageCache::insert(const QString& key, const QImage& image, bool pinned)
{
    std::vector<QImage> dropped;
    if (const auto found = m_index.constFind(key); found != m_index.cend()) {
        m_bytes -= (*found)->bytes;
        dropped.push_back(std::move((*found)->image));
        m_entries.erase(*found);
        m_index.remove(key);
    }
    m_entries.push_front({ key, image, image.sizeInBytes(), pinned });
    m_index.insert(key, m_entries.begin());
    m_bytes += image.sizeInBytes();
    evictBeyondBudget(dropped);
    return dropped;
}

void LruImageCache::evictBeyondBudget(std::vector<QImage>& dropped)
{
    auto entry = m_entries.end();
    while (m_bytes > m_budget && entry != m_entries.begin()) {
        --entry;
        if (entry == m_entries.begin())
            break; // the newest entry stays
        if (entry->pinned)
            continue;
        m_bytes -= entry->bytes;
        m_index.remove(entry->key);
        dropped.push_back(std::move(entry->image));
        // The erase returns the entry behind the dropped one, so the next step back reaches the
        // one before it. With a budget of 100 and sizes 60, 30 and 50 from the front, the 50 goes
        // and 90 stays.
        entry = m_entries.erase(entry);
    }
}

}
