/*
 * Keeps warps and parts in two maps that share one lock and one byte count towards the budget. An
 * insertion measures the entry, takes the lock, drops an entry of the same key, makes room, then
 * stores and counts it. makeRoom and empty rely on their caller's lock; the mutex is not
 * recursive, so they must not call the public methods that take it.
 */
#include "render/GlassLensCache.h"

namespace pixoranda::AnnotationRenderer {

namespace {

std::size_t imageBytes(const std::optional<QImage>& image)
{
    return image ? std::size_t(image->sizeInBytes()) : 0;
}

std::size_t partsBytes(const GlassParts& parts)
{
    return imageBytes(parts.backing) + imageBytes(parts.rim);
}

}

GlassLensCache& GlassLensCache::shared()
{
    static GlassLensCache cache;
    return cache;
}

std::shared_ptr<const GlassWarp> GlassLensCache::warp(const GlassKey& key) const
{
    const std::lock_guard guard(m_lock);
    const auto found = m_warps.find(key);
    // The shared pointer keeps a table alive for its users after the cache has been emptied.
    return found == m_warps.end() ? nullptr : found->second;
}

std::optional<GlassParts> GlassLensCache::parts(const GlassKey& key) const
{
    const std::lock_guard guard(m_lock);
    const auto found = m_parts.find(key);
    if (found == m_parts.end())
        return std::nullopt;
    return found->second;
}

void GlassLensCache::insertWarp(const GlassKey& key, std::shared_ptr<const GlassWarp> warp)
{
    if (!warp)
        return;
    const std::size_t size = warp->bytes();
    const std::lock_guard guard(m_lock);
    // Dropping the old entry first keeps its bytes from counting against its replacement.
    if (const auto old = m_warps.find(key); old != m_warps.end()) {
        m_warpBytes -= old->second->bytes();
        m_warps.erase(old);
    }
    if (!makeRoom(Which::warps, size))
        return;
    m_warps.emplace(key, std::move(warp));
    m_warpBytes += size;
}

void GlassLensCache::insertParts(const GlassKey& key, const GlassParts& parts)
{
    const std::size_t size = partsBytes(parts);
    const std::lock_guard guard(m_lock);
    if (const auto old = m_parts.find(key); old != m_parts.end()) {
        m_partsBytes -= partsBytes(old->second);
        m_parts.erase(old);
    }
    if (!makeRoom(Which::parts, size))
        return;
    m_parts.emplace(key, parts);
    m_partsBytes += size;
}

bool GlassLensCache::makeRoom(Which which, std::size_t incoming)
{
    const std::size_t count = which == Which::warps ? m_warps.size() : m_parts.size();
    if (count > entryLimit)
        empty(which);
    if (incoming > m_budget)
        return false;
    // With a budget of 192 MB, 100 of warps and 80 of parts, a warp of 30 would make 210, so the
    // warps go and 110 remain. With 170 of parts, 200 would still be too much, so the parts go
    // too.
    if (m_warpBytes + m_partsBytes + incoming > m_budget)
        empty(which);
    if (m_warpBytes + m_partsBytes + incoming > m_budget)
        empty(which == Which::warps ? Which::parts : Which::warps);
    return true;
}

void GlassLensCache::empty(Which which)
{
    if (which == Which::warps) {
        m_warps.clear();
        m_warpBytes = 0;
    } else {
        m_parts.clear();
        m_partsBytes = 0;
    }
}

std::size_t GlassLensCache::warpCount() const
{
    const std::lock_guard guard(m_lock);
    return m_warps.size();
}

std::size_t GlassLensCache::partsCount() const
{
    const std::lock_guard guard(m_lock);
    return m_parts.size();
}

std::size_t GlassLensCache::bytes() const
{
    const std::lock_guard guard(m_lock);
    return m_warpBytes + m_partsBytes;
}

void GlassLensCache::clear()
{
    const std::lock_guard guard(m_lock);
    empty(Which::warps);
    empty(Which::parts);
}

}
