/*
 * Makes image files whose content a test can predict. A quadrant picture and the colour expected
 * at a pixel come from the same rule, so a file that has been written and decoded can be checked
 * against it. General writing picks an encoder by MIME type, while the interlaced and the large
 * PNG share one libpng path and differ in the callback that fills each row. The turned JPEG and
 * the cut file are made by reading a finished file back and rewriting its bytes.
 */
#include "support/PictureFiles.h"

#include "export/AvifEncoder.h"
#include "export/GifEncoder.h"
#include "export/HeicEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <cstdio>
#include <png.h>
#include <vector>

namespace pixoranda::test {

namespace {

// A short write counts as failure, as does a file that cannot be opened.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both come back as an empty array, which writeCut takes as
// failure.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QRgb quadrantColor(QSize size, QPoint pixel)
{
    // Odd sizes give the extra pixel to the right and bottom: at width 5 the half is 2, so x 0 and
    // 1 are left and 2 to 4 right. Bottom right gives 2 + 1 = 3, the last colour.
    const int index = (pixel.y() >= size.height() / 2 ? 2 : 0) + (pixel.x() >= size.width() / 2 ? 1 : 0);
    return PictureFiles::quadrantColors[index];
}

// The rows written by libpng, which leaves by longjmp on an error. Kept out of the function that
// calls setjmp, so that nothing there changes between setjmp and a return through it; the row
// buffers belong to the caller, whose frame a longjmp returns to.
template <typename FillRow>
[[gnu::noinline]] void writePngRows(png_structp png, png_infop info, FILE* file, QSize size, bool interlaced, FillRow& fillRow,
    std::vector<png_byte>& row, std::vector<std::vector<png_byte>>& rows)
{
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (interlaced) { // Adam7 needs every row at once
        for (int y = 0; y < size.height(); ++y) {
            fillRow(y, row.data());
            // Stores a copy, so the one row buffer can be filled again for the next y.
            rows.push_back(row);
        }
        std::vector<png_bytep> pointers;
        for (auto& r : rows)
            pointers.push_back(r.data());
        png_write_image(png, pointers.data());
    } else {
        for (int y = 0; y < size.height(); ++y) {
            fillRow(y, row.data());
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
}

// libpng writing one row at a time, from a function that fills each row as RGBA bytes.
template <typename FillRow>
bool writePng(const QString& path, QSize size, bool interlaced, FillRow fillRow)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // Both buffers are built before setjmp, so a longjmp back here skips no constructor or
    // destructor of theirs and they are freed on return.
    std::vector<png_byte> row(size_t(size.width()) * 4);
    std::vector<std::vector<png_byte>> rows;
    // setjmp first returns 0 and the rows are written. A libpng error returns here a second time
    // with a nonzero value, so the branch is skipped, written stays false and the cleanup below
    // still runs.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        writePngRows(png, info, file, size, interlaced, fillRow, row, rows);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return written;
}

void fillRgba(const QImage& image, int y, png_byte* out)
{
    for (int x = 0; x < image.width(); ++x, out += 4) {
        // PNG stores colour not multiplied by alpha: a premultiplied red of 128 at alpha 128 goes
        // out as 255. Opaque pixels are unchanged.
        const QRgb p = qUnpremultiply(image.pixel(x, y));
        out[0] = png_byte(qRed(p));
        out[1] = png_byte(qGreen(p));
        out[2] = png_byte(qBlue(p));
        out[3] = png_byte(qAlpha(p));
    }
}

}

QImage PictureFiles::quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, quadrantColor(image.size(), { x, y }));
    return image;
}

QColor PictureFiles::expectedAt(QSize size, QPoint pixel) { return QColor::fromRgba(quadrantColor(size, pixel)); }

bool PictureFiles::write(const QString& path, const QString& mimeType, const QImage& image)
{
    // Stays empty for types outside this chain, which go on to the PDF branch or Qt's writer.
    std::optional<QByteArray> bytes;
    if (mimeType == u"image/gif")
        bytes = GifEncoder::encode(image);
    else if (mimeType == u"image/heic" || mimeType == u"image/heif")
        bytes = HeicEncoder::encode(image, 0.9);
    else if (mimeType == u"image/avif")
        bytes = AvifEncoder::encode(image, 0.9);
    // Bytes 4 to 7 name the ftyp box and 8 to 11 hold its main brand. Four bytes replace four, so
    // the box size and later offsets still hold.
    if (bytes) {
        // A HEIF file as other writers label it: the general image brand first.
        if (mimeType == u"image/heif" && bytes->mid(4, 8) == "ftypheic")
            bytes->replace(8, 4, "mif1");
        return writeBytes(path, *bytes);
    }
    if (mimeType == u"application/pdf") {
        QPdfWriter pdf(path);
        // One point per pixel, no margins and 72 dots per inch make a painter unit one pixel of
        // the image. This is set before the painter begins the first page.
        pdf.setPageSize(QPageSize(QSizeF(image.size()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        pdf.setResolution(72);
        QPainter painter(&pdf);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(QPoint(), image);
        return true;
    }
    const QString prefix = QStringLiteral("image/");
    if (!mimeType.startsWith(prefix))
        return false;
    // The subtype serves as Qt's format name: "image/png" gives "png".
    QImageWriter writer(path, mimeType.mid(prefix.size()).toLatin1());
    return writer.write(image);
}

bool PictureFiles::writeInterlacedPng(const QString& path, const QImage& image)
{
    return writePng(path, image.size(), true, [&](int y, png_byte* out) { fillRgba(image, y, out); });
}

bool PictureFiles::writeJpegWithOrientation(const QString& path, const QImage& image, int orientation)
{
    // The temporary writer is destroyed with this condition, so the file is closed before it is
    // read back.
    if (!QImageWriter(path, "jpeg").write(image))
        return false;
    const QByteArray jpeg = readBytes(path);
    // APP1 "Exif": a big-endian TIFF block whose one directory entry is Orientation (0x0112), a SHORT.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // The entry's value field is four bytes with a SHORT in the first two: orientation 6 becomes
    // 00 06 00 00. The four zero bytes added after it say that no further directory follows.
    QByteArray value(4, 0);
    qToBigEndian(quint16(orientation), value.data());
    tiff += value + QByteArray(4, 0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, 0);
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    qToBigEndian(quint16(payload.size() + 2), length.data());
    segment += length + payload;
    // The segment goes right after the two-byte start marker, ahead of everything the writer put
    // there.
    return writeBytes(path, jpeg.left(2) + segment + jpeg.mid(2));
}

bool PictureFiles::writeLargePng(const QString& path, int side)
{
    // The quadrants of one row are the same for every row of a half.
    std::vector<png_byte> top(size_t(side) * 4), bottom(size_t(side) * 4);
    for (int x = 0; x < side; ++x)
        for (int half = 0; half < 2; ++half) {
            const QRgb c = quadrantColors[half * 2 + (x >= side / 2 ? 1 : 0)];
            png_byte* out = (half ? bottom : top).data() + size_t(x) * 4;
            out[0] = png_byte(qRed(c));
            out[1] = png_byte(qGreen(c));
            out[2] = png_byte(qBlue(c));
            out[3] = png_byte(qAlpha(c));
        }
    // Not interlaced, since interlacing would make writePngRows keep a copy of every row.
    return writePng(path, QSize(side, side), false,
        [&](int y, png_byte* out) { std::copy_n((y >= side / 2 ? bottom : top).data(), size_t(side) * 4, out); });
}

bool PictureFiles::writeCut(const QString& path, const QString& cutPath, double fraction)
{
    const QByteArray bytes = readBytes(path);
    // The fraction rounds down to whole bytes: half of 1001 is 500. With nothing read, cutPath is
    // left untouched.
    return !bytes.isEmpty() && writeBytes(cutPath, bytes.left(qsizetype(bytes.size() * fraction)));
}

std::vector<QByteArray> PictureFiles::noisePngs(int count, QSize size, std::uint32_t seed)
{
    std::vector<QByteArray> pictures;
    // The state runs on from picture to picture, so their noise differs, while the same seed
    // repeats the whole series.
    std::uint32_t state = seed;
    for (int n = 0; n < count; ++n) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            // The shift drops the lowest bits, which repeat soonest in such a generator, and
            // leaves the top byte, unused in RGB32, at zero.
            for (int x = 0; x < image.width(); ++x)
                row[x] = (state = state * 1664525u + 1013904223u) >> 8;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 100);
        pictures.push_back(bytes);
    }
    return pictures;
}

}
