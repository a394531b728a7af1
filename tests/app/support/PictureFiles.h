#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace pixoranda::test {

// Pictures for opening tests, written by the project's own encoders (Qt's writers where the
// export uses them). Each shows four flat quadrants, colours a lossy codec keeps close.
struct PictureFiles {
    static constexpr QRgb quadrantColors[4] = { 0xffd01c24, 0xff1c3cd0, 0xff20b040, 0xfff0c020 }; // TL, TR, BL, BR

    static QImage quadrants(int width, int height);
    // The colour of the quadrant a pixel lies in.
    static QColor expectedAt(QSize size, QPoint pixel);

    // Writes `image` as `path` in the format of the MIME type ("image/heic", "application/pdf", …);
    // false for a type nothing here writes.
    static bool write(const QString& path, const QString& mimeType, const QImage& image);
    // An interlaced (Adam7) PNG, written through libpng.
    static bool writeInterlacedPng(const QString& path, const QImage& image);
    // A JPEG of `image` whose Exif orientation says it is to be shown turned (6: a quarter turn
    // clockwise).
    static bool writeJpegWithOrientation(const QString& path, const QImage& image, int orientation);
    // A square RGBA PNG of quadrants written row by row, so that the picture is never held whole.
    static bool writeLargePng(const QString& path, int side);
    // `count` PNGs of noise, each of other bytes, stored rather than compressed: large files
    // (about 4 bytes a pixel) that are quick to make, as a big screen's screenshots are large.
    static std::vector<QByteArray> noisePngs(int count, QSize size, std::uint32_t seed);
    // The first `fraction` of a file's bytes, written beside it as `cutPath`.
    static bool writeCut(const QString& path, const QString& cutPath, double fraction);
};

}
