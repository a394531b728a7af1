#pragma once
// The two caches of the glass lens, its refraction tables and its pre-drawn parts, behind one lock.
// The painter may run on several threads at once, so every lookup and insertion takes the lock;
// the expensive work (building a table, drawing parts) happens outside it, so two threads may
// build the same entry and the later insertion wins.
//
// Entries are never removed singly: a cache holding more than 24 entries is emptied as a whole
// before its next insertion. Counting alone does not bound memory, though: dragging the size of a
// large lens on a 5K capture makes a new entry of tens of megabytes per frame. So both caches
// together are also held under a byte budget: an insertion that would pass it empties the cache
// being inserted into and, when that is not enough, the other one too; an entry larger than the
// whole budget is handed back to its caller without being kept.
#include "render/GlassLens.h"
#include "render/GlassWarp.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace pixoranda::AnnotationRenderer {

class GlassLensCache final {
public:
    static constexpr std::size_t entryLimit = 24;
    static constexpr std::size_t defaultByteBudget = std::size_t(192) << 20;

    explicit GlassLensCache(std::size_t byteBudget = defaultByteBudget) : m_budget(byteBudget) { }

    // The process-wide caches the painter uses, created on first use, living until exit.
    static GlassLensCache& shared();

    std::shared_ptr<const GlassWarp> warp(const GlassKey& key) const;
    void insertWarp(const GlassKey& key, std::shared_ptr<const GlassWarp> warp);
    std::optional<GlassParts> parts(const GlassKey& key) const;
    void insertParts(const GlassKey& key, const GlassParts& parts);

    std::size_t warpCount() const;
    std::size_t partsCount() const;
    std::size_t bytes() const; // both caches together
    std::size_t byteBudget() const { return m_budget; }
    void clear();

private:
    enum class Which { warps, parts };
    // Under the lock: empties what must go before an entry of `incoming` bytes joins `which`;
    // false when the entry is larger than the whole budget and is not to be kept.
    bool makeRoom(Which which, std::size_t incoming);
    void empty(Which which);

    const std::size_t m_budget;
    mutable std::mutex m_lock;
    std::unordered_map<GlassKey, std::shared_ptr<const GlassWarp>, GlassKeyHash> m_warps;
    std::unordered_map<GlassKey, GlassParts, GlassKeyHash> m_parts;
    std::size_t m_warpBytes = 0;
    std::size_t m_partsBytes = 0;
};

}
