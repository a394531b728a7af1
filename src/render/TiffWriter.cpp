/*
 * Encodes a picture into an in-memory TIFF in two phases. The rows are first cut into strips,
 * which are converted, differenced and deflated in parallel, each into its own slot, while the
 * image is only read. A single thread then sets the tags and passes the finished strips to libtiff
 * in order, and libtiff's output reaches a growing byte array through the client procedures. The
 * tags have to describe exactly what the strip step did, because libtiff does not process the raw
 * strips itself.
 */
#include "render/TiffWriter.h"

#include "platform/PngRowFilters.h"
#include "platform/TransparentPixels.h"
#include "render/ParallelBands.h"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pixoranda::TiffWriter {

namespace {

// About this many bytes of samples per strip: enough strips to keep every core busy on a 5K
// picture, few enough that the strip table and the per-strip zlib header stay negligible.
constexpr qsizetype stripBytes = 256 * 1024;
// Deflate's fastest level: on differenced screenshot rows it is within a few per cent of the
// default level's size for a third of its time.
constexpr int compressionLevel = 1;

// The growing file, for libtiff's client procedures.
struct MemoryFile {
    QByteArray data;
    // Where the next write lands; a seek may move it back over bytes already written.
    toff_t position = 0;
};

tsize_t readProc(thandle_t, tdata_t, tsize_t) { return 0; }

tsize_t writeProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t end = file->position + toff_t(size);
    // Grows only when the write ends past the data, so libtiff can seek back and patch an earlier
    // field in place: 4 bytes at position 4 of a longer file end at 8 and leave the size alone.
    if (end > toff_t(file->data.size()))
        file->data.resize(qsizetype(end));
    std::memcpy(file->data.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    switch (whence) {
    case SEEK_SET:
        file->position = offset;
        break;
    case SEEK_CUR:
        // toff_t is unsigned, so a backward step arrives as a wrapped value and the addition wraps
        // it back.
        file->position += offset;
        break;
    case SEEK_END:
        file->position = toff_t(file->data.size()) + offset;
        break;
    }
    return file->position;
}

// Nothing to release: the MemoryFile is a local of encode and outlives the TIFF handle.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->data.size()); }
// Zero tells libtiff that the file cannot be memory-mapped.
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) { }

// One strip's rows as TIFF samples (R, G, B and straight A), each row differenced from its left
// neighbour, then deflated as one zlib stream.
std::optional<QByteArray> compressedStrip(const QImage& image, int top, int rows, bool alpha)
{
    const int width = image.width();
    const int channels = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(width) * channels;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    std::vector<uchar> samples(size_t(rowBytes * rows));
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int r = 0; r < rows; ++r) {
        PngRowFilters::convertRow(reinterpret_cast<const QRgb*>(image.constScanLine(top + r)), width, alpha, premultiplied,
            row.data());
        // Differencing starts afresh on each row, as the horizontal predictor requires, and
        // reaches back `channels` bytes so that like samples are compared: reds 10, 12, 15 become
        // 10, 2, 3.
        PngRowFilters::subtractLeft(row.data(), rowBytes, channels, samples.data() + r * rowBytes);
    }
    // The worst-case size, so compress2 cannot run out of room; it then overwrites `length` with
    // the size actually used.
    uLongf length = compressBound(uLong(samples.size()));
    QByteArray strip(qsizetype(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(strip.data()), &length, samples.data(), uLong(samples.size()), compressionLevel)
        != Z_OK)
        return std::nullopt;
    strip.truncate(qsizetype(length));
    return strip;
}

}

std::optional<QByteArray> encode(const QImage& source, std::optional<double> dotsPerInch)
{
    if (source.isNull())
        return std::nullopt;
    // Premultiplied pixels are read directly; every other format is brought to it once.
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Decided once for the whole picture, since all strips must have the same number of samples
    // per pixel.
    const bool alpha = hasTransparentPixel(image);
    const int channels = alpha ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    // At 5120 pixels of RGB a row takes 15360 bytes, giving 17 rows per strip. A row larger than
    // the strip size would give 0, hence the lower bound of 1.
    const int rowsPerStrip = int(std::clamp<qsizetype>(stripBytes / (qsizetype(width) * channels), 1, height));
    // Rounded up, so the last strip may be shorter: 2880 rows at 17 make 170 strips, the last with
    // 7 rows.
    const int stripCount = (height + rowsPerStrip - 1) / rowsPerStrip;

    std::vector<std::optional<QByteArray>> strips(static_cast<size_t>(stripCount));
    forEachChunk(stripCount, 1, [&](int begin, int end) {
        for (int s = begin; s < end; ++s) {
            const int top = s * rowsPerStrip;
            strips[size_t(s)] = compressedStrip(image, top, std::min(rowsPerStrip, height - top), alpha);
        }
    });
    // Checked before libtiff is opened, so there is no handle to close here and every strip can be
    // dereferenced below.
    if (std::ranges::any_of(strips, [](const auto& strip) { return !strip; }))
        return std::nullopt;

    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("clipboard", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
        unmapProc);
    if (!tiff)
        return std::nullopt;
    // The layout tags must be set before the first strip is written.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    // Declares the fourth sample as straight alpha, matching the samples in the strips.
    if (alpha) {
        const uint16_t extra[] { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (dotsPerInch && *dotsPerInch > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(*dotsPerInch));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(*dotsPerInch));
    }
    bool written = true;
    for (int s = 0; s < stripCount && written; ++s) {
        QByteArray& strip = *strips[size_t(s)];
        written = TIFFWriteRawStrip(tiff, uint32_t(s), strip.data(), tmsize_t(strip.size())) == tmsize_t(strip.size());
    }
    // The directory follows the strips because it records their offsets and sizes.
    written = written && TIFFWriteDirectory(tiff);
    // Closed on failure too, and before the data is taken, since closing may still write through
    // the client procedures.
    TIFFClose(tiff);
    if (!written)
        return std::nullopt;
    return std::move(file.data);
}

}
