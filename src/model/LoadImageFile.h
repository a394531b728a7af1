#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace pixoranda {

// The longest side, in pixels, of a picture placed on a shot: large enough for any screen, small
// enough that a few layers stay cheap to keep in memory and to draw on every edit.
inline constexpr int imageLayerMaxPixelSize = 4000;

// Reads a picture file the user opened, pasted or dropped, upright (EXIF orientation applied) and
// with its longest side at most `maxPixelSize` pixels, in premultiplied ARGB, sRGB. A file whose
// name ends in ".pdf" (any case) gives its first page. Large pictures are decoded at the reduced size
// where the codec can, instead of in full first. Only regular files are read, so a FIFO or a device
// named like a picture never blocks the caller. Absent when the file cannot be read as a picture.
std::optional<QImage> loadImageFile(const QString& path, int maxPixelSize = imageLayerMaxPixelSize);
// The same for a file's bytes already read (from a descriptor that was checked before reading).
std::optional<QImage> loadImageData(const QByteArray& bytes, bool isPdf, int maxPixelSize = imageLayerMaxPixelSize);

}
