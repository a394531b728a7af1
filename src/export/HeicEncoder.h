#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// HEIC through libheif and its x265 encoder, at x265's "superfast" preset: a 5K screenshot takes
// about a second there against two and a half at the default, for a file of the same size and
// quality. A transparent picture keeps its alpha as libheif's auxiliary alpha image.
namespace HeicEncoder {

bool available();
std::optional<QByteArray> encode(const QImage& image, double quality); // quality 0...1

}

}
