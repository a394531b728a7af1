#include "export/BmpWriter.h"

#include "render/ParallelBands.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pixoranda::BmpWriter {

namespace {

constexpr qsizetype fileHeaderSize = 14;
constexpr qsizetype infoHeaderSize = 40; // BITMAPINFOHEADER
constexpr qsizetype pixelsOffset = fileHeaderSize + infoHeaderSize;

void put16(uchar* at, quint16 value) { qToLittleEndian(value, at); }
void put32(uchar* at, quint32 value) { qToLittleEndian(value, at); }

// A density that is not a positive number records the usual 72 dots per inch.
quint32 pixelsPerMetre(double dotsPerInch)
{
    const double perInch = std::isfinite(dotsPerInch) && dotsPerInch > 0 ? dotsPerInch : 72;
    return quint32(std::lround(std::min(perInch / 0.0254, double(std::numeric_limits<qint32>::max()))));
}

void writeHeaders(uchar* out, const QImage& image, qsizetype imageBytes, double dotsPerInch)
{
    const quint32 perMetre = pixelsPerMetre(dotsPerInch);
    std::memset(out, 0, size_t(pixelsOffset));
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, quint32(pixelsOffset + imageBytes));
    put32(out + 10, quint32(pixelsOffset));
    put32(out + 14, quint32(infoHeaderSize));
    put32(out + 18, quint32(image.width()));
    put32(out + 22, quint32(image.height())); // positive: the rows run bottom-up
    put16(out + 26, 1); // planes
    put16(out + 28, 24); // bits per pixel
    put32(out + 34, quint32(imageBytes)); // compression 0 (none) before it
    put32(out + 38, perMetre);
    put32(out + 42, perMetre);
}

// B, G, R of each pixel, then zeros up to the padded row length. Premultiplied pixels are written
// straight, as Qt converts them.
void writeRow(const QRgb* in, int width, bool premultiplied, uchar* out, qsizetype rowBytes)
{
    uchar* pixel = out;
    for (int x = 0; x < width; ++x, pixel += 3) {
        const QRgb value = premultiplied ? qUnpremultiply(in[x]) : in[x];
        pixel[0] = uchar(qBlue(value));
        pixel[1] = uchar(qGreen(value));
        pixel[2] = uchar(qRed(value));
    }
    std::memset(pixel, 0, size_t(out + rowBytes - pixel));
}

}

std::optional<QByteArray> encode(const QImage& source, double dotsPerInch)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype imageBytes = rowBytes * height;
    if (pixelsOffset + imageBytes > std::numeric_limits<quint32>::max())
        return std::nullopt;

    // Every byte is written below, so the buffer is not cleared first.
    QByteArray file(pixelsOffset + imageBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(file.data());
    writeHeaders(out, image, imageBytes, dotsPerInch);
    uchar* const pixels = out + pixelsOffset;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    forEachChunk(height, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            writeRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, premultiplied,
                pixels + rowBytes * (height - 1 - y), rowBytes);
    });
    return file;
}

}
