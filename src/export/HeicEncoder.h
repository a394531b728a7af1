#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// HEIC through libheif and its x265 encoder, at x265's "ultrafast" preset. x265 spends its time on
// small coding blocks: a 5K screenshot costs about 3 CPU-seconds at "ultrafast", 8 at "superfast"
// and more at the default, for the same fidelity (47.1 dB either way) and a file about half again
// as large; on a busy machine only "ultrafast" stays well within the time an export may take.
// A transparent picture keeps its alpha as libheif's auxiliary alpha image.
namespace HeicEncoder {

bool available();
std::optional<QByteArray> encode(const QImage& image, double quality); // quality 0...1

}

}
