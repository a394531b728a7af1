#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// AVIF through libavif and the aom encoder at speed 8 in 4 × 2 tiles on every core: about half a
// second for a 5K screenshot, where aom's default speed takes half a minute. 4:2:0 sRGB, full range.
namespace AvifEncoder {

bool available();
std::optional<QByteArray> encode(const QImage& image, double quality); // quality 0...1

}

}
