/*
 * Turns rows of 32-bit pixels into PNG samples and picks the row filter whose output has the
 * smallest cost. A row is first unpacked by convertRow; filterRow then measures the raw bytes,
 * runs candidate filters through filterInto into the caller's scratch rows, and copies the winner
 * out behind its type byte. Each filter exists as a one-byte apply and, with SSE2, as a
 * sixteen-byte vectorFilter. Both must give identical bytes, because one row mixes them. Nothing
 * is kept between calls: the caller supplies the row above and sizes the scratch rows beforehand.
 */
#include "platform/PngRowFilters.h"

#include <QtGui/qrgb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixoranda::PngRowFilters {

namespace {

// Distance from zero modulo 256, so small differences of either sign are cheap: 255 reads as −1
// and counts 1, while 128 counts 128, the maximum.
inline unsigned magnitude(uchar v) { return unsigned(std::abs(int(int8_t(v)))); }

inline int paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // Ties go to a, then b, then c. Decoders repeat this choice, so another order would corrupt
    // the picture. With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, which
    // gives c.
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

unsigned long scalarCost(const uchar* data, qsizetype length)
{
    unsigned long sum = 0;
    for (qsizetype i = 0; i < length; ++i)
        sum += magnitude(data[i]);
    return sum;
}

// The four filters on one byte: x the sample, a the one to its left, b above, c above left.
struct SubFilter {
    // The cast wraps modulo 256, which a decoder's byte addition undoes: 3 − 5 is stored as 254
    // and costs 2.
    static uchar apply(int x, int a, int, int) { return uchar(x - a); }
};
struct UpFilter {
    static uchar apply(int x, int, int b, int) { return uchar(x - b); }
};
struct AverageFilter {
    // The sum is formed in int, so 255 + 255 keeps its ninth bit and halves to 255.
    static uchar apply(int x, int a, int b, int) { return uchar(x - ((a + b) >> 1)); }
};
struct PaethFilter {
    static uchar apply(int x, int a, int b, int c) { return uchar(x - paethPredictor(a, b, c)); }
};

#if defined(__SSE2__)

// |v| of each byte read as a signed value: as unsigned bytes, the smaller of v and −v.
inline __m128i magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

inline unsigned long total(__m128i sums)
{
    // Two 64-bit lanes of sums that each stay far below 2^32 for any row QImage allows.
    return unsigned(_mm_cvtsi128_si32(sums)) + unsigned(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

unsigned long cost(const uchar* data, qsizetype length)
{
    __m128i sums = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // The sum of absolute differences against zero adds eight magnitudes into each 64-bit
        // lane, at most 1024 a step.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitudes(v), _mm_setzero_si128()));
    }
    return total(sums) + scalarCost(data + i, length - i);
}

// The inputs here stay within ±510, so negation cannot overflow a lane.
inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Paeth's choice on eight samples widened to 16 bits.
inline __m128i paethHalf(__m128i a, __m128i b, __m128i c)
{
    const __m128i pa = abs16(_mm_sub_epi16(b, c));
    const __m128i pb = abs16(_mm_sub_epi16(a, c));
    // p − c is a + b − 2c, which needs more than 8 bits; hence the widened samples.
    const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    // The exact negation of the scalar test for a. Strict comparisons keep ties on a here and on b
    // in the next line, and the three resulting masks never overlap.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i useC = _mm_and_si128(notA, _mm_cmpgt_epi16(pb, pc));
    const __m128i useB = _mm_andnot_si128(useC, notA);
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_or_si128(_mm_and_si128(useB, b), _mm_and_si128(useC, c)));
}

// The first parameter is an empty tag that selects the overload at compile time. Byte lanes wrap
// just as the uchar cast does in apply.
inline __m128i vectorFilter(SubFilter, __m128i x, __m128i a, __m128i, __m128i) { return _mm_sub_epi8(x, a); }
inline __m128i vectorFilter(UpFilter, __m128i x, __m128i, __m128i b, __m128i) { return _mm_sub_epi8(x, b); }
inline __m128i vectorFilter(AverageFilter, __m128i x, __m128i a, __m128i b, __m128i)
{
    // pavgb rounds up; the filter's mean rounds down.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    return _mm_sub_epi8(x, mean);
}
inline __m128i vectorFilter(PaethFilter, __m128i x, __m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = paethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = paethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    // Each lane holds one of the original samples, 0 to 255, so the saturating pack changes
    // nothing.
    return _mm_sub_epi8(x, _mm_packus_epi16(low, high));
}

#else

unsigned long cost(const uchar* data, qsizetype length) { return scalarCost(data, length); }

#endif

// Filters the row into `out` and returns the filtered bytes' cost. Without a row above, b and c
// are 0, as for the first row of an image.
template <typename Filter>
unsigned long filterInto(const uchar* current, const uchar* previous, qsizetype length, int bpp, uchar* out)
{
    unsigned long sum = 0;
    // The first pixel has no left neighbour, so a and c are 0 there. Handling it apart also keeps
    // the later reads at i − bpp inside the row.
    const qsizetype head = std::min<qsizetype>(bpp, length);
    for (qsizetype i = 0; i < head; ++i) {
        out[i] = Filter::apply(current[i], 0, previous ? previous[i] : 0, 0);
        sum += magnitude(out[i]);
    }
    qsizetype i = head;
#if defined(__SSE2__)
    {
        const auto load = [](const uchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const auto above = [&](qsizetype at) { return previous ? load(previous + at) : _mm_setzero_si128(); };
        __m128i sums = _mm_setzero_si128();
        for (; i + 16 <= length; i += 16) {
            // The neighbours are raw samples, not filtered ones, so sixteen bytes can be done at
            // once even though a reaches back only bpp bytes. It also means that out must not
            // overlap current, or later steps would read filtered bytes.
            const __m128i filtered
                = vectorFilter(Filter {}, load(current + i), load(current + i - bpp), above(i), above(i - bpp));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filtered);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitudes(filtered), _mm_setzero_si128()));
        }
        sum += total(sums);
    }
#endif
    for (; i < length; ++i) {
        out[i] = previous ? Filter::apply(current[i], current[i - bpp], previous[i], previous[i - bpp])
                          : Filter::apply(current[i], current[i - bpp], 0, 0);
        sum += magnitude(out[i]);
    }
    return sum;
}

inline void writeRgba(QRgb p, uchar* out)
{
    out[0] = uchar(qRed(p));
    out[1] = uchar(qGreen(p));
    out[2] = uchar(qBlue(p));
    out[3] = uchar(qAlpha(p));
}

}

void convertRow(const QRgb* in, int width, bool alpha, bool premultiplied, uchar* out)
{
    // Three bytes per pixel; alpha is dropped without unpremultiplying.
    if (!alpha) {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qRed(in[x]));
            out[1] = uchar(qGreen(in[x]));
            out[2] = uchar(qBlue(in[x]));
        }
        return;
    }
    int x = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Four pixels at a time while they need no unpremultiplying: 0xAARRGGBB becomes the bytes
    // R, G, B, A by swapping red and blue.
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    const __m128i greenAlpha = _mm_set1_epi32(int(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; x + 4 <= width; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        // The mask is 0xFFFF only when all four pixels are opaque. A single translucent one sends
        // the group through the scalar path; straight pixels skip the test, whatever their alpha.
        if (premultiplied && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, alphaMask), alphaMask)) != 0xFFFF) {
            for (int k = x; k < x + 4; ++k)
                writeRgba(qAlpha(in[k]) != 255 ? qUnpremultiply(in[k]) : in[k], out + 4 * k);
            continue;
        }
        // For example 0x80112233 becomes 0x80332211, which little-endian memory holds as 11 22 33
        // 80.
        const __m128i swapped = _mm_or_si128(_mm_and_si128(p, greenAlpha),
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 16), low), _mm_slli_epi32(_mm_and_si128(p, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), swapped);
    }
#endif
    // Takes the last pixels of a row, or the whole row where the vector loop is not compiled in.
    for (; x < width; ++x)
        writeRgba(premultiplied && qAlpha(in[x]) != 255 ? qUnpremultiply(in[x]) : in[x], out + 4 * x);
}

void subtractLeft(const uchar* current, qsizetype length, int bpp, uchar* out)
{
    filterInto<SubFilter>(current, nullptr, length, bpp, out);
}

// Must run before filterRow with at least its row length, since the filters write through raw
// pointers without checking sizes.
void Candidates::prepare(qsizetype rowLength)
{
    for (auto& row : rows)
        row.resize(size_t(rowLength));
}

void filterRow(const uchar* current, const uchar* previous, qsizetype length, int bpp, Candidates& scratch, uchar* out)
{
    auto& rows = scratch.rows;
    Filter best = none;
    unsigned long bestCost = cost(current, length);
    const auto consider = [&](Filter filter, unsigned long c) {
        // Strictly less, so a tie keeps the earlier candidate: an all-zero row costs 0 and stays
        // unfiltered.
        if (c < bestCost) {
            bestCost = c;
            best = filter;
        }
    };
    consider(sub, filterInto<SubFilter>(current, nullptr, length, bpp, rows[sub].data()));
    if (previous)
        consider(up, filterInto<UpFilter>(current, previous, length, bpp, rows[up].data()));
    // Fixed before Average and Paeth can lower bestCost. A row of 4000 samples is busy from a cost
    // of 1001.
    const bool busy = bestCost > static_cast<unsigned long>(length / 4);
    if (busy && previous) {
        consider(average, filterInto<AverageFilter>(current, previous, length, bpp, rows[average].data()));
        consider(paeth, filterInto<PaethFilter>(current, previous, length, bpp, rows[paeth].data()));
    }
    // The enum values are PNG's filter type bytes. out needs length + 1 bytes.
    out[0] = best;
    std::memcpy(out + 1, best == none ? current : rows[best].data(), size_t(length));
}

}
