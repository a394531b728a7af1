#include "platform/PngReader.h"

#include <QRgb>
#include <algorithm>
#include <emmintrin.h>
#include <cstdint>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <string_view>
#include <vector>

namespace pixoranda::PngReader {

namespace {

constexpr std::string_view signature { "\x89PNG\r\n\x1a\n", 8 };

std::uint32_t bigEndian(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

struct Header {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

// Chunks that change how the samples are to be read: a file that has one goes to the general decoder.
bool changesSamples(std::string_view type)
{
    for (std::string_view other : { "iCCP", "gAMA", "cHRM", "tRNS", "sBIT", "eXIf", "acTL" })
        if (type == other)
            return true;
    return false;
}

// The header and the compressed image data joined; none for anything this reader leaves alone.
std::optional<std::pair<Header, std::vector<unsigned char>>> readChunks(const QByteArray& bytes, int maxPixelSize)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    std::optional<Header> header;
    std::vector<unsigned char> compressed;
    bool dataEnded = false;
    for (std::size_t at = signature.size(); at + 12 <= size;) {
        const std::uint32_t length = bigEndian(data + at);
        if (length > size - at - 12)
            return std::nullopt;
        const std::string_view type(reinterpret_cast<const char*>(data + at + 4), 4);
        const unsigned char* body = data + at + 8;
        const bool critical = (type[0] & 0x20) == 0;
        // A damaged critical chunk is the general decoder's to report.
        if (critical && libdeflate_crc32(0, data + at + 4, length + 4) != bigEndian(body + length))
            return std::nullopt;
        if (type == "IHDR") {
            if (length != 13 || header)
                return std::nullopt;
            const std::uint32_t width = bigEndian(body), height = bigEndian(body + 4);
            const int depth = body[8], colour = body[9];
            if (width < 1 || height < 1 || width > std::uint32_t(maxPixelSize) || height > std::uint32_t(maxPixelSize))
                return std::nullopt;
            if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return std::nullopt;
            const int channels = colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
            if (!channels)
                return std::nullopt;
            header = Header { int(width), int(height), channels };
        } else if (!header || changesSamples(type)) {
            return std::nullopt;
        } else if (type == "IDAT") {
            if (dataEnded)
                return std::nullopt;
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            if (compressed.empty())
                return std::nullopt;
            return std::pair { *header, std::move(compressed) };
        } else {
            if (!compressed.empty())
                dataEnded = true;
            if (critical && type != "PLTE") // PLTE only suggests colours for RGB
                return std::nullopt;
        }
        at += 12 + length;
    }
    return std::nullopt;
}

// The row filters, undone in place; `previous` is the row above, already unfiltered (zeros above
// the first row). Pixels of 3 and 4 bytes, nearly every screenshot, go through SSE2 a pixel at a
// time: the filters chain from one pixel to the next, so a pixel's channels are the only work to
// do side by side.
template <int bpp>
__m128i loadPixel(const unsigned char* p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, bpp);
    return _mm_cvtsi32_si128(int(v));
}

template <int bpp>
void storePixel(unsigned char* p, __m128i v)
{
    const auto bits = std::uint32_t(_mm_cvtsi128_si32(v));
    std::memcpy(p, &bits, bpp);
}

__m128i absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

__m128i choose(__m128i condition, __m128i ifTrue, __m128i ifFalse)
{
    return _mm_or_si128(_mm_and_si128(condition, ifTrue), _mm_andnot_si128(condition, ifFalse));
}

template <int bpp>
void subPixels(unsigned char* row, std::size_t length)
{
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i + bpp <= length; i += bpp) {
        left = _mm_add_epi8(left, loadPixel<bpp>(row + i));
        storePixel<bpp>(row + i, left);
    }
}

template <int bpp>
void averagePixels(unsigned char* row, const unsigned char* previous, std::size_t length)
{
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i + bpp <= length; i += bpp) {
        const __m128i above = loadPixel<bpp>(previous + i);
        // _mm_avg_epu8 rounds up; the filter rounds down.
        __m128i mean = _mm_avg_epu8(left, above);
        mean = _mm_sub_epi8(mean, _mm_and_si128(_mm_xor_si128(left, above), one));
        left = _mm_add_epi8(loadPixel<bpp>(row + i), mean);
        storePixel<bpp>(row + i, left);
    }
}

template <int bpp>
void paethPixels(unsigned char* row, const unsigned char* previous, std::size_t length)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero; // left and upper left, one sample per 16-bit lane
    for (std::size_t i = 0; i + bpp <= length; i += bpp) {
        const __m128i b = _mm_unpacklo_epi8(loadPixel<bpp>(previous + i), zero);
        const __m128i x = _mm_unpacklo_epi8(loadPixel<bpp>(row + i), zero);
        // With p = a + b − c: p − a = b − c, p − b = a − c, p − c = the sum of both.
        __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
        __m128i pc = absolute16(_mm_add_epi16(pa, pb));
        pa = absolute16(pa);
        pb = absolute16(pb);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest
            = choose(_mm_cmpeq_epi16(smallest, pa), a, choose(_mm_cmpeq_epi16(smallest, pb), b, c));
        a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
        storePixel<bpp>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

bool unfilter(int filter, unsigned char* row, const unsigned char* previous, std::size_t length, int bpp)
{
    const auto step = std::size_t(bpp);
    const bool wide = bpp == 3 || bpp == 4;
    switch (filter) {
    case 0:
        return true;
    case 1:
        if (bpp == 4)
            subPixels<4>(row, length);
        else if (bpp == 3)
            subPixels<3>(row, length);
        else
            for (std::size_t i = step; i < length; ++i)
                row[i] = static_cast<unsigned char>(row[i] + row[i - step]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + previous[i]);
        return true;
    case 3:
        if (wide) {
            bpp == 4 ? averagePixels<4>(row, previous, length) : averagePixels<3>(row, previous, length);
            return true;
        }
        for (std::size_t i = 0; i < step; ++i)
            row[i] = static_cast<unsigned char>(row[i] + previous[i] / 2);
        for (std::size_t i = step; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + (row[i - step] + previous[i]) / 2);
        return true;
    case 4:
        if (wide) {
            bpp == 4 ? paethPixels<4>(row, previous, length) : paethPixels<3>(row, previous, length);
            return true;
        }
        for (std::size_t i = 0; i < step; ++i)
            row[i] = static_cast<unsigned char>(row[i] + previous[i]);
        for (std::size_t i = step; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + paeth(row[i - step], previous[i], previous[i - step]));
        return true;
    default:
        return false;
    }
}

// The format whose bytes are the samples as the file holds them; grey with alpha has none.
QImage::Format sampleFormat(int channels)
{
    switch (channels) {
    case 1:
        return QImage::Format_Grayscale8;
    case 3:
        return QImage::Format_RGB888;
    case 4:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_ARGB32;
    }
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}

bool hasSignature(const QByteArray& bytes) { return std::string_view(bytes.constData(), std::size_t(bytes.size())).starts_with(signature); }

std::optional<QSize> headerSize(const QByteArray& bytes)
{
    // The signature, then the IHDR chunk: its length, its type, the width and the height.
    if (!hasSignature(bytes) || bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::uint32_t width = bigEndian(data + 16), height = bigEndian(data + 20);
    if (width == 0 || height == 0 || width > std::uint32_t(INT_MAX) || height > std::uint32_t(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

std::optional<QImage> decode(const QByteArray& bytes, int maxPixelSize)
{
    if (!hasSignature(bytes))
        return std::nullopt;
    auto chunks = readChunks(bytes, maxPixelSize);
    if (!chunks)
        return std::nullopt;
    const auto& [header, compressed] = *chunks;
    const std::size_t rowLength = std::size_t(header.width) * std::size_t(header.channels);
    const std::size_t rawSize = std::size_t(header.height) * (rowLength + 1);

    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[rawSize]);
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
    if (!raw || !decompressor)
        return std::nullopt;
    // Exactly the size the header promises: short or overlong data is the general decoder's case.
    if (libdeflate_zlib_decompress(decompressor.get(), compressed.data(), compressed.size(), raw.get(), rawSize, nullptr)
        != LIBDEFLATE_SUCCESS)
        return std::nullopt;

    // Each row is unfiltered where it ends up, in a picture laid out as the samples are; Qt's
    // conversions (vectorised, split over cores) then make premultiplied ARGB of it.
    const bool greyAlpha = header.channels == 2;
    QImage image(header.width, header.height, sampleFormat(header.channels));
    std::vector<unsigned char> greyAlphaRows(greyAlpha ? 2 * rowLength : 0);
    if (image.isNull())
        return std::nullopt;
    const std::vector<unsigned char> zeros(rowLength, 0);
    const unsigned char* previous = zeros.data();
    for (int y = 0; y < header.height; ++y) {
        const unsigned char* line = raw.get() + std::size_t(y) * (rowLength + 1);
        unsigned char* samples = greyAlpha ? greyAlphaRows.data() + (y % 2) * rowLength : image.scanLine(y);
        std::memcpy(samples, line + 1, rowLength);
        if (!unfilter(line[0], samples, previous, rowLength, header.channels))
            return std::nullopt;
        if (greyAlpha) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < header.width; ++x)
                out[x] = qRgba(samples[2 * x], samples[2 * x], samples[2 * x], samples[2 * x + 1]);
        }
        previous = samples;
    }
    raw.reset();
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    return image;
}

}
