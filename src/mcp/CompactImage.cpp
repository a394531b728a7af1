/*
 * Packs a QImage into separately compressed bands of rows and rebuilds it from them. compact
 * copies the image's facts, then strips row padding where there is any, compresses band after band
 * and appends each to one byte array, noting its place. restore allocates the image, unpacks the
 * bands in parallel straight into their own rows and puts the facts back last. A refused
 * allocation or a zstd error ends either way with no result, never with a partial picture.
 */
#include "mcp/CompactImage.h"

#include "platform/ParallelFor.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace pixoranda {

namespace {

// zstd's fastest standard level: on screenshots within a few per cent of level 3's size for
// about half its time, and every level reads back equally fast.
constexpr int compressionLevel = 1;
// About this much of the picture per band: enough bands to keep every core busy on a screenshot,
// each large enough for the compressor's window to find the repeats of its rows.
constexpr qsizetype bandBytes = qsizetype(1) << 20;

// The create call returns null when memory is refused, so the context must be checked before use;
// the same holds for the one below. Neither kind may serve two threads at once.
struct CompressionContext {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context { ZSTD_createCCtx(), &ZSTD_freeCCtx };
};

struct DecompressionContext {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context { ZSTD_createDCtx(), &ZSTD_freeDCtx };
    std::vector<uchar> rows; // a band, when the picture's rows are longer than their pixels
};

// Rounds bits up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, 100 pixels of 32
// bits give 400.
qsizetype pixelBytesPerRow(const QImage& image) { return (qsizetype(image.width()) * image.depth() + 7) / 8; }

}

std::optional<CompactImage> CompactImage::compact(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    try {
        CompactImage compacted;
        compacted.m_size = image.size();
        compacted.m_format = image.format();
        compacted.m_colorTable = image.colorTable();
        compacted.m_colorSpace = image.colorSpace();
        compacted.m_devicePixelRatio = image.devicePixelRatio();
        compacted.m_dotsPerMeterX = image.dotsPerMeterX();
        compacted.m_dotsPerMeterY = image.dotsPerMeterY();
        compacted.m_offset = image.offset();
        for (const QString& key : image.textKeys())
            compacted.m_texts.emplace_back(key, image.text(key));
        compacted.m_rowBytes = pixelBytesPerRow(image);

        const CompressionContext compressor;
        if (!compressor.context)
            return std::nullopt;
        const qsizetype stride = image.bytesPerLine();
        // A row of 5120 pixels at 32 bits is 20480 bytes, so a band takes 51 rows. The clamp gives
        // a row longer than a MiB a band of its own and stops a small picture at its height. A
        // non-null image has at least one pixel per row, so the divisor isn't zero.
        const int rowsPerBand = int(std::clamp<qsizetype>(bandBytes / compacted.m_rowBytes, 1, image.height()));
        // QImage aligns its rows to 4 bytes: 101 pixels of 24 bits take 303 bytes in a row of 304.
        // Such rows are first copied together without the padding.
        const bool contiguous = stride == compacted.m_rowBytes;
        std::vector<uchar> rows(contiguous ? 0 : std::size_t(compacted.m_rowBytes) * std::size_t(rowsPerBand));
        // Sized for a full band's worst case and reused; the last band may be shorter and fits as
        // well.
        std::vector<uchar> packed(ZSTD_compressBound(std::size_t(compacted.m_rowBytes) * std::size_t(rowsPerBand)));
        for (int first = 0; first < image.height(); first += rowsPerBand) {
            const int count = std::min(rowsPerBand, image.height() - first);
            const std::size_t length = std::size_t(compacted.m_rowBytes) * std::size_t(count);
            const uchar* source = image.constScanLine(first);
            if (!contiguous) {
                for (int row = 0; row < count; ++row)
                    std::memcpy(rows.data() + std::size_t(row) * std::size_t(compacted.m_rowBytes), image.constScanLine(first + row),
                        std::size_t(compacted.m_rowBytes));
                source = rows.data();
            }
            const std::size_t written
                = ZSTD_compressCCtx(compressor.context.get(), packed.data(), packed.size(), source, length, compressionLevel);
            if (ZSTD_isError(written))
                return std::nullopt;
            // Must come before the append: the size of the bytes so far is this band's offset.
            compacted.m_bands.push_back(Band { first, count, compacted.m_bytes.size(), qsizetype(written) });
            compacted.m_bytes.append(reinterpret_cast<const char*>(packed.data()), qsizetype(written));
        }
        // sizeInBytes counts capacity, and this form is kept for long, so the growth reserve is
        // given back.
        compacted.m_bytes.squeeze();
        compacted.m_bands.shrink_to_fit();
        return compacted;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<QImage> CompactImage::restore() const
{
    // The new pixels are uninitialised; the bands together cover every row.
    QImage image(m_size, m_format);
    if (image.isNull())
        return std::nullopt;
    // Taken once, before the parallel work, because bits() may detach. Each band then writes only
    // its own rows, so the pixels need no lock.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::atomic<bool> failed = false;
    parallelFor<DecompressionContext>(int(m_bands.size()), [&](DecompressionContext& decompressor, int index) {
        const Band& band = m_bands[std::size_t(index)];
        const std::size_t length = std::size_t(m_rowBytes) * std::size_t(band.rows);
        // Once one band has failed the picture is lost, so those not yet begun skip their work.
        if (failed || !decompressor.context) {
            failed = true;
            return;
        }
        uchar* target = bits + stride * band.firstRow;
        const bool contiguous = stride == m_rowBytes;
        if (!contiguous) {
            // Caught here so that refused memory becomes the failure flag and no exception leaves
            // the callback.
            try {
                decompressor.rows.resize(length);
            } catch (const std::bad_alloc&) {
                failed = true;
                return;
            }
            target = decompressor.rows.data();
        }
        const std::size_t read = ZSTD_decompressDCtx(
            decompressor.context.get(), target, length, m_bytes.constData() + band.offset, std::size_t(band.length));
        // A band that unpacks to fewer bytes than its rows need would leave uninitialised pixels
        // behind.
        if (ZSTD_isError(read) || read != length) {
            failed = true;
            return;
        }
        if (!contiguous)
            for (int row = 0; row < band.rows; ++row)
                std::memcpy(bits + stride * (band.firstRow + row), target + std::size_t(row) * std::size_t(m_rowBytes),
                    std::size_t(m_rowBytes));
    });
    if (failed)
        return std::nullopt;
    image.setColorTable(m_colorTable);
    image.setColorSpace(m_colorSpace);
    image.setDevicePixelRatio(m_devicePixelRatio);
    image.setDotsPerMeterX(m_dotsPerMeterX);
    image.setDotsPerMeterY(m_dotsPerMeterY);
    image.setOffset(m_offset);
    for (const auto& [key, value] : m_texts)
        image.setText(key, value);
    return image;
}

qsizetype CompactImage::sizeInBytes() const
{
    return m_bytes.capacity() + qsizetype(m_bands.capacity() * sizeof(Band)) + qsizetype(sizeof(CompactImage));
}

}
