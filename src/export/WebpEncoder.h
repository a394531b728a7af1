#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// Lossy WebP through libwebp, at method 2 with its worker threads: a third of a second for a 5K
// screenshot where Qt's writer (method 4) takes a second, for a file a few percent larger.
// WebP is limited to 16383 pixels a side; a larger picture gives none.
namespace WebpEncoder {

std::optional<QByteArray> encode(const QImage& image, double quality); // quality 0...1

}

}
