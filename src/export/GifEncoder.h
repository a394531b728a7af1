#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// GIF through giflib, with the palette from libimagequant (fastest speed, no dithering): giflib's
// own quantizer bands the gradients of a styled screenshot badly. GIF keeps one fully transparent
// colour, so pixels at least half transparent become transparent and the others opaque. At most
// 65535 pixels a side.
namespace GifEncoder {

std::optional<QByteArray> encode(const QImage& image);

}

}
