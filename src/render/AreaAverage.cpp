#include "render/AreaAverage.h"

#include "render/ParallelBands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixoranda {

namespace {

// Weights are fixed point. Down a column they have 8 bits, so that a channel summed there
// (255 · 2^8) fits 16 bits and a row's sums are made many at a time by any vector unit; across
// they have 12, and a column sum less its lowest bit times such a weight fits a signed 16-bit
// multiply.
constexpr int columnBits = 8;
constexpr int rowBits = 12;
constexpr int rowsPerChunk = 16;

// For each result pixel along one axis: the source pixels under it and their weights, which sum
// to one unit.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // of its first weight
    std::vector<std::uint16_t> weights;
    int low = INT_MAX; // the source pixels any result pixel reads: [low, high)
    int high = INT_MIN;
};

// Result pixels [from, from + length) of a source `sourceLength` pixels long stretched over
// [origin, origin + sourceLength / scale), with weights of `bits` bits.
Taps tapsOf(int from, int length, double origin, double scale, int sourceLength, int bits)
{
    const int weightUnit = 1 << bits;
    Taps taps;
    taps.first.resize(std::size_t(length));
    taps.count.resize(std::size_t(length));
    taps.offset.resize(std::size_t(length));
    for (int i = 0; i < length; ++i) {
        const int pixel = from + i;
        const double a = std::max(0.0, (pixel - origin) * scale);
        const double b = std::min(double(sourceLength), (pixel + 1 - origin) * scale);
        taps.offset[std::size_t(i)] = int(taps.weights.size());
        if (!(b > a)) {
            taps.count[std::size_t(i)] = 0;
            continue;
        }
        const int k0 = std::clamp(int(std::floor(a)), 0, sourceLength - 1);
        const int k1 = std::clamp(int(std::ceil(b)), k0 + 1, sourceLength);
        // Each weight is the step between rounded running totals, so the weights of a pixel sum
        // to exactly one unit (a flat area keeps exactly its colour) and none is negative.
        double covered = 0;
        int given = 0;
        for (int k = k0; k < k1; ++k) {
            covered += std::max(0.0, std::min(b, k + 1.0) - std::max(a, double(k)));
            const int total = k + 1 == k1 ? weightUnit : int(std::lround(std::min(1.0, covered / (b - a)) * weightUnit));
            taps.weights.push_back(std::uint16_t(total - given));
            given = total;
        }
        taps.first[std::size_t(i)] = k0;
        taps.count[std::size_t(i)] = k1 - k0;
        taps.low = std::min(taps.low, k0);
        taps.high = std::max(taps.high, k1);
    }
    return taps;
}

// One source row's bytes weighted into the sums of a result row. The weights of a result pixel
// sum to 2^8, so no sum passes 16 bits. Made for wider vector units too, picked when the processor
// has them: these two loops are most of the work. Not under GCC's ThreadSanitizer: the clones'
// resolver is instrumented too, and the loader runs it before the sanitizer's runtime has started.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define PIXORANDA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PIXORANDA_VECTOR_CLONES
#endif

PIXORANDA_VECTOR_CLONES void weighRow(std::uint16_t* __restrict sum, const uchar* __restrict in, std::uint16_t w, int n)
{
    for (int j = 0; j < n; ++j)
        sum[j] = std::uint16_t(w * in[j]);
}

PIXORANDA_VECTOR_CLONES void addWeighedRow(std::uint16_t* __restrict sum, const uchar* __restrict in, std::uint16_t w, int n)
{
    for (int j = 0; j < n; ++j)
        sum[j] = std::uint16_t(sum[j] + w * in[j]);
}

// The column sums of `count` source pixels, four channels each, weighted into one result pixel.
// The sums lose their lowest bit so that they and the weights multiply as signed 16-bit numbers,
// two taps at a time.
std::uint32_t weighPixel(const std::uint16_t* sums, const std::uint16_t* weights, int count)
{
    constexpr int shiftBits = columnBits - 1 + rowBits;
#if defined(__SSE2__)
    __m128i total = _mm_set1_epi32(1 << (shiftBits - 1));
    int t = 0;
    for (; t + 1 < count; t += 2) {
        const __m128i a = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + t * 4)), 1);
        const __m128i b = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + t * 4 + 4)), 1);
        const __m128i pair = _mm_set1_epi32(int(weights[t]) | int(weights[t + 1]) << 16);
        total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
    }
    if (t < count) {
        const __m128i a = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + t * 4)), 1);
        total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(a, _mm_setzero_si128()), _mm_set1_epi32(int(weights[t]))));
    }
    const __m128i channels = _mm_srli_epi32(total, shiftBits);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(channels, channels), _mm_setzero_si128());
    return std::uint32_t(_mm_cvtsi128_si32(bytes));
#else
    std::uint32_t c[4] = { 1u << (shiftBits - 1), 1u << (shiftBits - 1), 1u << (shiftBits - 1), 1u << (shiftBits - 1) };
    for (int t = 0; t < count; ++t)
        for (int i = 0; i < 4; ++i)
            c[i] += std::uint32_t(weights[t]) * std::uint32_t(sums[t * 4 + i] >> 1);
    std::uint32_t pixel;
    uchar* bytes = reinterpret_cast<uchar*>(&pixel);
    for (int i = 0; i < 4; ++i)
        bytes[i] = uchar(c[i] >> shiftBits);
    return pixel;
#endif
}

bool averagesAsIs(QImage::Format format)
{
    // Four bytes a pixel with its colour premultiplied (or opaque): the bytes average alike.
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}

}

QImage areaAveraged(const QImage& source, const QRectF& target, const QRect& area)
{
    if (area.isEmpty() || source.isNull() || !(target.width() > 0) || !(target.height() > 0))
        return {};
    QImage result(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    const Taps columns = tapsOf(area.left(), area.width(), target.left(), source.width() / target.width(), source.width(), rowBits);
    const Taps rows = tapsOf(area.top(), area.height(), target.top(), source.height() / target.height(), source.height(), columnBits);
    if (columns.low >= columns.high || rows.low >= rows.high) {
        result.fill(Qt::transparent);
        return result;
    }

    // Only the pixels read are converted when the picture is in another format.
    QImage converted;
    QPoint shift; // of the converted part in the source
    if (!averagesAsIs(source.format())) {
        const QRect read(columns.low, rows.low, columns.high - columns.low, rows.high - rows.low);
        converted = source.copy(read).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (converted.isNull())
            return {};
        shift = read.topLeft();
    }
    const QImage& pixels = converted.isNull() ? source : converted;

    // Rows are written through one pointer taken here: scanLine() would detach from each thread.
    uchar* const out = result.bits();
    const qsizetype outLine = result.bytesPerLine();
    const int span = columns.high - columns.low;
    forEachChunk(area.height(), rowsPerChunk, [&](int begin, int end) {
        std::vector<std::uint16_t> sums(std::size_t(span) * 4);
        for (int y = begin; y < end; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(out + y * outLine);
            const int rowCount = rows.count[std::size_t(y)];
            if (rowCount == 0) {
                std::fill(line, line + area.width(), 0u);
                continue;
            }
            // Down the column: the rows under this result row, weighted, summed per channel byte.
            const int firstRow = rows.first[std::size_t(y)];
            const std::uint16_t* rowWeights = rows.weights.data() + rows.offset[std::size_t(y)];
            std::uint16_t* const sum = sums.data();
            const int n = span * 4;
            for (int t = 0; t < rowCount; ++t) {
                const std::uint16_t w = rowWeights[t];
                const uchar* const in = pixels.constScanLine(firstRow + t - shift.y()) + qsizetype(columns.low - shift.x()) * 4;
                if (t == 0)
                    weighRow(sum, in, w, n);
                else
                    addWeighedRow(sum, in, w, n);
            }
            // Across the row: the summed columns under each result pixel, weighted.
            for (int x = 0; x < area.width(); ++x) {
                const int count = columns.count[std::size_t(x)];
                line[x] = count == 0 ? 0u
                                     : weighPixel(sum + std::size_t(columns.first[std::size_t(x)] - columns.low) * 4,
                                         columns.weights.data() + columns.offset[std::size_t(x)], count);
            }
        }
    });
    return result;
}

}
