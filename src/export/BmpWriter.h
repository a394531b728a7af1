#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// Uncompressed 24-bit BMP, the file Qt's own writer makes (bottom-up rows padded to four bytes,
// the density in pixels per metre), written on all cores straight into the file's one buffer: a
// 5K picture is 50 MB, and Qt converts and copies it a row at a time on one thread. Alpha is
// dropped, so a picture should be opaque; a transparent pixel keeps its straight colour.
namespace BmpWriter {

std::optional<QByteArray> encode(const QImage& image, double dotsPerInch);

}

}
