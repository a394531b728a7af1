#include "platform/PngWriter.h"

#include "platform/ParallelFor.h"
#include "platform/PngRowFilters.h"
#include "platform/TransparentPixels.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace pixoranda::PngWriter {

namespace {

// Deflate's window: each band is primed with this much of the data before it, so cutting the
// stream into bands costs almost nothing in size.
constexpr qsizetype windowSize = 32768;
// At most this many filtered bytes per band: small enough to keep every core busy on a 5K image,
// large enough that the per-band flush and priming stay negligible.
constexpr qsizetype largestBand = 768 * 1024;
// A smaller image is cut into bands of at least this size, about two per core, so that a picture
// of a megapixel or two (the agent's pictures, thumbnails) is not left to three or four cores.
// Priming with the 32 KiB before a band costs about a tenth of deflating a band this size.
constexpr qsizetype smallestBand = 128 * 1024;
// One below zlib's default: within 1 % of its size on screenshots for three quarters of the work.
constexpr int compactLevel = 5;
// zlib's fastest: about half the work of the compact level for some 10 % more bytes.
constexpr int quickLevel = 1;

// The pixels in a form whose rows can be read directly: 32-bit ARGB, premultiplied or not.
QImage readableImage(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// Scratch memory of one worker: the two rows being filtered, the candidate filters' rows, and
// the band's filtered bytes.
struct Scratch {
    std::vector<uchar> current, previous;
    PngRowFilters::Candidates candidates;
    std::vector<uchar> filtered;

    void prepare(qsizetype rowLength)
    {
        current.resize(size_t(rowLength));
        previous.resize(size_t(rowLength));
        candidates.prepare(rowLength);
    }
};

// How the image's rows become PNG scanlines, and how hard deflate works on them.
struct Layout {
    const QImage& image;
    bool alpha;
    int bpp;
    qsizetype rowLength; // bytes of pixels in a row
    qsizetype filteredRow; // the same with its filter byte
    int compressionLevel;
};

// Filters rows [first, end) into out. The filter of a row depends only on that row and the one
// above, so bands that filter overlapping rows agree byte for byte.
void filterRows(const Layout& layout, int first, int end, Scratch& scratch, uchar* out)
{
    const bool premultiplied = layout.image.format() == QImage::Format_ARGB32_Premultiplied;
    const auto convert = [&](int y, std::vector<uchar>& row) {
        PngRowFilters::convertRow(reinterpret_cast<const QRgb*>(layout.image.constScanLine(y)), layout.image.width(),
            layout.alpha, premultiplied, row.data());
    };
    if (first > 0)
        convert(first - 1, scratch.previous);
    for (int y = first; y < end; ++y) {
        convert(y, scratch.current);
        PngRowFilters::filterRow(scratch.current.data(), y > 0 ? scratch.previous.data() : nullptr, layout.rowLength,
            layout.bpp, scratch.candidates, out + qsizetype(y - first) * layout.filteredRow);
        std::swap(scratch.current, scratch.previous);
    }
}

// One band's part of the zlib stream: raw deflate ending on a byte boundary (a sync flush) so the
// next band's part can follow it, or, for the last band, ending the stream.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    std::vector<uchar> deflated;
    qsizetype length = 0; // filtered bytes
    uLong adler = 0;
    uLong crc = 0;
    bool ok = false;
};

// The bytes all bands may produce together when the caller gives a limit; every band adds what it
// has deflated so far, so all of them stop soon after the sum passes the limit.
struct Budget {
    qsizetype limit = 0; // 0: none
    std::atomic<qsizetype> used = 0;
    std::atomic<bool> exceeded = false;

    bool charge(qsizetype bytes)
    {
        if (limit <= 0)
            return true;
        if (used.fetch_add(bytes) + bytes >= limit)
            exceeded = true;
        return !exceeded.load(std::memory_order_relaxed);
    }
};

// Input is fed in slices of this size so that a band under a budget notices early when the
// others have used it up.
constexpr qsizetype budgetSlice = 64 * 1024;

bool deflateInto(const uchar* data, qsizetype length, const uchar* dictionary, qsizetype dictionaryLength, bool last,
    int compressionLevel, std::vector<uchar>& out, Budget& budget)
{
    z_stream stream {};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    if (dictionaryLength > 0)
        deflateSetDictionary(&stream, dictionary, uInt(dictionaryLength));
    out.resize(deflateBound(&stream, uLong(length)) + 64);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const qsizetype slice = budget.limit > 0 ? budgetSlice : length;
    int status = Z_OK;
    bool ok = true;
    for (qsizetype offset = 0; ok && (offset < length || offset == 0);) {
        const qsizetype size = std::min(slice, length - offset);
        const bool final = offset + size >= length;
        const int flush = final ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        stream.next_in = const_cast<uchar*>(data + offset);
        stream.avail_in = uInt(size);
        const uLong before = stream.total_out;
        status = deflate(&stream, flush);
        while (status == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0 || (final && last))) {
            if (stream.avail_out == 0) {
                const size_t used = out.size();
                out.resize(used * 2);
                stream.next_out = out.data() + used;
                stream.avail_out = uInt(out.size() - used);
            }
            status = deflate(&stream, flush);
        }
        ok = stream.avail_in == 0 && budget.charge(qsizetype(stream.total_out - before));
        offset += size;
        if (final)
            break;
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return ok && (last ? status == Z_STREAM_END : status == Z_OK || status == Z_BUF_ERROR);
}

// Filters and deflates one band. The rows just above it are filtered again here to prime deflate
// with the window the previous band ends on, so no band waits for another.
void encodeBand(const Layout& layout, Band& band, bool last, Scratch& scratch, Budget& budget)
{
    if (budget.exceeded)
        return;
    const int primeRows = std::min<int>(band.firstRow, int((windowSize + layout.filteredRow - 1) / layout.filteredRow));
    const int first = band.firstRow - primeRows;
    scratch.prepare(layout.rowLength);
    scratch.filtered.resize(size_t(qsizetype(band.endRow - first) * layout.filteredRow));
    filterRows(layout, first, band.endRow, scratch, scratch.filtered.data());

    const qsizetype primed = qsizetype(primeRows) * layout.filteredRow;
    const qsizetype dictionary = std::min(primed, windowSize);
    const uchar* data = scratch.filtered.data() + primed;
    band.length = qsizetype(band.endRow - band.firstRow) * layout.filteredRow;
    band.ok = deflateInto(data, band.length, data - dictionary, dictionary, last, layout.compressionLevel, band.deflated,
        budget);
    // zlib's own checksums go a byte or two at a time; libdeflate's, many at once, to the same values.
    band.adler = libdeflate_adler32(1, data, size_t(band.length));
    band.crc = libdeflate_crc32(0, band.deflated.data(), band.deflated.size());
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const uchar*>(out.constData() + start), uInt(data.size() + 4))));
}

QByteArray headerChunkData(const QImage& image, bool alpha)
{
    QByteArray data;
    appendBigEndian(data, quint32(image.width()));
    appendBigEndian(data, quint32(image.height()));
    data.append(char(8)); // bits per sample
    data.append(char(alpha ? 6 : 2)); // RGBA or RGB
    data.append(3, char(0)); // deflate, adaptive filtering, no interlace
    return data;
}

QByteArray densityChunkData(double dotsPerInch)
{
    const auto perMetre = quint32(std::lround(std::clamp(dotsPerInch / 0.0254, 1.0, 2147483647.0)));
    QByteArray data;
    appendBigEndian(data, perMetre);
    appendBigEndian(data, perMetre);
    data.append(char(1)); // unit: metre
    return data;
}


std::optional<QByteArray> encodeImage(const QImage& source, std::optional<double> dotsPerInch, qsizetype byteLimit,
    Compression compression)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = readableImage(source);
    if (image.isNull())
        return std::nullopt;

    const bool alpha = hasTransparentPixel(image);
    const int bpp = alpha ? 4 : 3;
    const int height = image.height();
    const Layout layout { image, alpha, bpp, qsizetype(image.width()) * bpp, qsizetype(image.width()) * bpp + 1,
        compression == Compression::quick ? quickLevel : compactLevel };

    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    const qsizetype bandBytes = std::clamp(layout.filteredRow * height / (2 * cores), smallestBand, largestBand);
    const int rowsPerBand = int(std::clamp<qsizetype>(bandBytes / layout.filteredRow, 1, height));
    const int bandCount = (height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].firstRow = i * rowsPerBand;
        bands[size_t(i)].endRow = std::min(height, (i + 1) * rowsPerBand);
    }
    Budget budget;
    budget.limit = byteLimit;
    parallelFor<Scratch>(bandCount, [&](Scratch& scratch, int index) {
        encodeBand(layout, bands[size_t(index)], index == bandCount - 1, scratch, budget);
    });
    if (std::ranges::any_of(bands, [](const Band& band) { return !band.ok; }))
        return std::nullopt;

    uLong adler = adler32(0, nullptr, 0);
    qsizetype deflatedSize = 0;
    for (const Band& band : bands) {
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
        deflatedSize += qsizetype(band.deflated.size()) + 12;
    }

    static constexpr uchar signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    static constexpr uchar zlibHeader[2] = { 0x78, 0x9c }; // deflate, 32 KiB window, default level class
    QByteArray out;
    out.reserve(deflatedSize + 128);
    out.append(reinterpret_cast<const char*>(signature), 8);
    appendChunk(out, "IHDR", headerChunkData(image, alpha));
    if (dotsPerInch && std::isfinite(*dotsPerInch) && *dotsPerInch > 0)
        appendChunk(out, "pHYs", densityChunkData(*dotsPerInch));

    // One IDAT per band; the zlib header rides in the first and the checksum in the last. Each
    // chunk's CRC is put together from the band's own, computed in parallel above.
    for (size_t i = 0; i < bands.size(); ++i) {
        const Band& band = bands[i];
        const bool first = i == 0;
        const bool last = i + 1 == bands.size();
        const uchar checksum[4] = { uchar(adler >> 24), uchar(adler >> 16), uchar(adler >> 8), uchar(adler) };
        const qsizetype length = qsizetype(band.deflated.size()) + (first ? 2 : 0) + (last ? 4 : 0);
        appendBigEndian(out, quint32(length));
        uLong crc = crc32(0, reinterpret_cast<const uchar*>("IDAT"), 4);
        out.append("IDAT", 4);
        if (first) {
            crc = crc32(crc, zlibHeader, 2);
            out.append(reinterpret_cast<const char*>(zlibHeader), 2);
        }
        crc = crc32_combine(crc, band.crc, z_off_t(band.deflated.size()));
        out.append(reinterpret_cast<const char*>(band.deflated.data()), qsizetype(band.deflated.size()));
        if (last) {
            crc = crc32(crc, checksum, 4);
            out.append(reinterpret_cast<const char*>(checksum), 4);
        }
        appendBigEndian(out, quint32(crc));
    }
    appendChunk(out, "IEND", QByteArray());
    if (byteLimit > 0 && out.size() >= byteLimit)
        return std::nullopt;
    return out;
}

}

std::optional<QByteArray> encode(const QImage& image, std::optional<double> dotsPerInch, Compression compression)
{
    return encodeImage(image, dotsPerInch, 0, compression);
}

std::optional<QByteArray> encodeWithin(const QImage& image, qsizetype byteLimit, Compression compression)
{
    return encodeImage(image, std::nullopt, byteLimit, compression);
}

}
