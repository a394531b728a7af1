#include "platform/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace pixoranda {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this the allocator's own memory is as quick, and a mapping of its own would waste a page.
constexpr std::int64_t mappedFrom = std::int64_t(8) << 20;

struct Mapping {
    void* base;
    std::size_t length;

    // Where the pixels start: the first huge-page boundary, and how many bytes follow it.
    uchar* start() const
    {
        return reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(base) + hugePage - 1) & ~(hugePage - 1));
    }
    std::size_t capacity() const { return length - std::size_t(start() - static_cast<uchar*>(base)); }
};

// Large bitmaps released a moment ago, kept for the next copy: one render releases and asks for
// bitmaps of the same few sizes. A thread of its own unmaps whatever waits longer than `keptFor`,
// so an idle application holds none of them, and ends once none is left.
class Spares {
public:
    static Spares& shared()
    {
        static Spares* spares = new Spares; // never destroyed: its thread may still be waiting at exit
        return *spares;
    }

    // A kept mapping with room for `bytes`, and not much more, or none. Of equal ones the latest
    // released: it is the likeliest to have all its pages in place.
    std::optional<Mapping> take(std::size_t bytes)
    {
        std::lock_guard guard(m_lock);
        auto best = m_spares.end();
        for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
            const std::size_t room = it->mapping.capacity();
            if (room >= bytes && room - bytes <= std::max(bytes / 4, hugePage)
                && (best == m_spares.end() || room <= best->mapping.capacity()))
                best = it;
        }
        if (best == m_spares.end())
            return std::nullopt;
        const Mapping mapping = best->mapping;
        m_spares.erase(best);
        return mapping;
    }

    // Keeps the mapping, in place of the oldest ones when there would be too many.
    void give(const Mapping& mapping)
    {
        if (mapping.length > maxBytes) {
            munmap(mapping.base, mapping.length);
            return;
        }
        std::vector<Mapping> dropped;
        std::unique_lock guard(m_lock);
        std::size_t kept = mapping.length;
        for (const Spare& spare : m_spares)
            kept += spare.mapping.length;
        while (!m_spares.empty() && (m_spares.size() >= maxCount || kept > maxBytes)) {
            kept -= m_spares.front().mapping.length;
            dropped.push_back(m_spares.front().mapping);
            m_spares.erase(m_spares.begin());
        }
        m_spares.push_back({ mapping, std::chrono::steady_clock::now() });
        if (!m_janitor) {
            try {
                std::thread([this] { unmapStale(); }).detach();
                m_janitor = true;
            } catch (const std::system_error&) {
                // Without the thread, spares wait for the next copy to take them.
            }
        }
        m_changed.notify_one();
        guard.unlock();
        for (const Mapping& old : dropped)
            munmap(old.base, old.length);
    }

private:
    static constexpr std::size_t maxCount = 4;
    static constexpr std::size_t maxBytes = std::size_t(384) << 20;
    static constexpr std::chrono::seconds keptFor { 2 };
    static constexpr std::chrono::seconds idleExit { 5 };

    struct Spare {
        Mapping mapping;
        std::chrono::steady_clock::time_point released;
    };

    void unmapStale()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            // With nothing kept for a while the thread ends, so an idle application keeps none;
            // the next released bitmap starts another.
            if (!m_changed.wait_for(guard, idleExit, [this] { return !m_spares.empty(); })) {
                m_janitor = false;
                return;
            }
            const auto oldest = m_spares.begin(); // kept in the order they came
            if (std::chrono::steady_clock::now() < oldest->released + keptFor) {
                m_changed.wait_until(guard, oldest->released + keptFor);
                continue;
            }
            const Mapping stale = oldest->mapping;
            m_spares.erase(oldest);
            guard.unlock();
            munmap(stale.base, stale.length);
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Spare> m_spares;
    bool m_janitor = false;
};

void release(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    Spares::shared().give(*mapping);
    delete mapping;
}

QImage ordinaryBitmap(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

std::int64_t byteCount(QSize size)
{
    return std::int64_t(std::max(size.width(), 0)) * 4 * std::max(size.height(), 0);
}

// The image over a mapping, which it releases when its last copy goes.
QImage imageOver(const Mapping& mapping, QSize size)
{
    auto* owned = new Mapping(mapping);
    QImage image(mapping.start(), size.width(), size.height(), qsizetype(size.width()) * 4,
        QImage::Format_ARGB32_Premultiplied, release, owned);
    if (image.isNull())
        release(owned);
    return image;
}

// The memory of a large bitmap released a moment ago, when one has room for this one; null when none has.
QImage spareBitmap(QSize size, std::int64_t bytes)
{
    if (const std::optional<Mapping> spare = Spares::shared().take(std::size_t(bytes)))
        return imageOver(*spare, size);
    return {};
}

// A large bitmap mapped on its own and asked for transparent huge pages; they arrive zeroed.
QImage mappedBitmap(QSize size, std::int64_t bytes)
{
    // One huge page extra, so the buffer can start on a huge-page boundary.
    const std::size_t length = std::size_t(bytes) + hugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return ordinaryBitmap(size);
    const Mapping mapping { base, length };
    madvise(mapping.start(), std::size_t(bytes), MADV_HUGEPAGE);
    QImage image = imageOver(mapping, size);
    return image.isNull() ? ordinaryBitmap(size) : image;
}

}

QImage newBitmap(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const std::int64_t bytes = byteCount(size);
    if (bytes > std::numeric_limits<int>::max())
        return {};
    if (bytes < mappedFrom)
        return ordinaryBitmap(size);
    // Pages already in place are cleared faster than the kernel faults in and clears fresh ones,
    // and far faster when it must first compact memory to find huge pages (a fragmented machine,
    // where that took most of a large render's time).
    if (QImage spare = spareBitmap(size, bytes); !spare.isNull()) {
        std::memset(spare.bits(), 0, std::size_t(bytes));
        return spare;
    }
    return mappedBitmap(size, bytes);
}

QImage bitmapToOverwrite(QSize size)
{
    const std::int64_t bytes = byteCount(size);
    if (bytes == 0 || bytes > std::numeric_limits<int>::max())
        return {};
    if (bytes < mappedFrom)
        return QImage(size, QImage::Format_ARGB32_Premultiplied); // the heap's memory, not cleared
    if (QImage spare = spareBitmap(size, bytes); !spare.isNull())
        return spare;
    return mappedBitmap(size, bytes);
}

}
