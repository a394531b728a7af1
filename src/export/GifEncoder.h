#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// GIF with the palette from libimagequant (fastest speed, no dithering; giflib's own quantizer bands
// the gradients of a styled screenshot badly), the pixels mapped to it and LZW-compressed on all
// cores (GifLzw), in a file of one image written here. GIF keeps one fully transparent
// colour, so pixels at least half transparent become transparent and the others opaque. At most
// 65535 pixels a side.
namespace GifEncoder {

std::optional<QByteArray> encode(const QImage& image);

}

}
