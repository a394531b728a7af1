#include "export/GifLzw.h"

#include "render/ParallelBands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace pixoranda::GifLzw {

namespace {

constexpr int largestCode = 4095; // codes are at most 12 bits; the table is cleared when it is full
constexpr int widestCode = 12;

// Codes packed least significant bit first, as GIF stores them.
struct Bits {
    std::vector<uchar> bytes;
    std::uint64_t pending = 0;
    int pendingBits = 0;

    void put(std::uint32_t value, int width)
    {
        pending |= std::uint64_t(value) << pendingBits;
        pendingBits += width;
        while (pendingBits >= 8) {
            bytes.push_back(uchar(pending));
            pending >>= 8;
            pendingBits -= 8;
        }
    }
};

// The string table as a hash of (prefix code, next index) to the code of that string. Clearing it
// only moves to a new generation, so a clear every few thousand codes costs nothing.
class Table {
public:
    int find(std::uint32_t key) const
    {
        for (std::uint32_t slot = hash(key);; slot = (slot + 1) & mask) {
            const Entry& entry = m_entries[slot];
            if (entry.generation != m_generation)
                return -1;
            if (entry.key == key)
                return entry.code;
        }
    }

    void insert(std::uint32_t key, int code)
    {
        std::uint32_t slot = hash(key);
        while (m_entries[slot].generation == m_generation)
            slot = (slot + 1) & mask;
        m_entries[slot] = { key, std::uint16_t(code), m_generation };
    }

    void clear()
    {
        if (++m_generation == 0) { // wrapped: entries of an old generation would look current
            m_entries.fill({});
            m_generation = 1;
        }
    }

private:
    static constexpr std::uint32_t size = 1 << 13; // twice the codes a table holds
    static constexpr std::uint32_t mask = size - 1;
    struct Entry {
        std::uint32_t key = 0;
        std::uint16_t code = 0;
        std::uint16_t generation = 0;
    };
    static std::uint32_t hash(std::uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

    std::array<Entry, size> m_entries {};
    std::uint16_t m_generation = 1;
};

// One run's codes, with the code widths and table resets of the GIF decoder: a code is written at
// the current width, which grows once the next free code no longer fits in it. The first run opens
// with a clear code; every run ends with its last string and a clear code, the last with the end
// code instead.
Bits compressRun(const uchar* indexes, qsizetype count, int minimumCodeSize, bool first, bool last)
{
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    int width = minimumCodeSize + 1;
    int nextCode = endCode + 1;
    int widthLimit = 1 << width;
    auto table = std::make_unique<Table>();
    Bits bits;
    bits.bytes.reserve(size_t(count / 2) + 64);
    const auto write = [&](int code) {
        bits.put(std::uint32_t(code), width);
        if (nextCode >= widthLimit && code <= largestCode && width < widestCode)
            widthLimit = 1 << ++width;
    };

    if (first)
        write(clearCode);
    int prefix = indexes[0];
    for (qsizetype i = 1; i < count; ++i) {
        const int index = indexes[i];
        const std::uint32_t key = (std::uint32_t(prefix) << 8) | std::uint32_t(index);
        if (const int code = table->find(key); code >= 0) {
            prefix = code;
            continue;
        }
        write(prefix);
        prefix = index;
        if (nextCode >= largestCode) {
            write(clearCode);
            width = minimumCodeSize + 1;
            widthLimit = 1 << width;
            nextCode = endCode + 1;
            table->clear();
        } else {
            table->insert(key, nextCode++);
        }
    }
    write(prefix);
    write(last ? endCode : clearCode);
    return bits;
}

}

QByteArray imageData(const uchar* indexes, qsizetype count, int minimumCodeSize)
{
    minimumCodeSize = std::clamp(minimumCodeSize, 2, 8);
    QByteArray out;
    out.append(char(minimumCodeSize));
    if (count > 0) {
        // One run per core, of a million indexes or more: the table of a screenshot's long strings
        // lives for some 80,000 of them, and each run starts with an empty one.
        const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
        std::vector<Bits> runs(size_t(std::clamp<qsizetype>(count / (qsizetype(1) << 20), 1, cores)));
        const int runCount = int(runs.size());
        forEachChunk(runCount, 1, [&](int begin, int end) {
            for (int run = begin; run < end; ++run) {
                const qsizetype from = count * run / runCount;
                const qsizetype to = count * (run + 1) / runCount;
                runs[size_t(run)] = compressRun(indexes + from, to - from, minimumCodeSize, run == 0, run == runCount - 1);
            }
        });

        // The runs joined into one bit stream, cut into sub-blocks.
        Bits joined;
        qsizetype total = 0;
        for (const Bits& run : runs)
            total += qsizetype(run.bytes.size()) + 1;
        joined.bytes.reserve(size_t(total));
        for (const Bits& run : runs) {
            if (joined.pendingBits == 0)
                joined.bytes.insert(joined.bytes.end(), run.bytes.begin(), run.bytes.end());
            else
                for (const uchar byte : run.bytes)
                    joined.put(byte, 8);
            if (run.pendingBits > 0)
                joined.put(std::uint32_t(run.pending), run.pendingBits);
        }
        if (joined.pendingBits > 0)
            joined.put(0, 8 - joined.pendingBits);

        const qsizetype length = qsizetype(joined.bytes.size());
        out.reserve(out.size() + length + length / 255 + 2);
        for (qsizetype at = 0; at < length; at += 255) {
            const qsizetype block = std::min<qsizetype>(255, length - at);
            out.append(char(block));
            out.append(reinterpret_cast<const char*>(joined.bytes.data() + at), block);
        }
    }
    out.append(char(0));
    return out;
}

}
