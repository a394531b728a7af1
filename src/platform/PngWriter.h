#pragma once
#include <QByteArray>
#include <QImage>
#include <optional>

namespace pixoranda {

// The one PNG encoder of the system: the clipboard, the history and every PNG export go through
// it. Screenshots are large and mostly flat, and a single-threaded deflate of a 5K screenshot takes
// about a second, so the image is cut into bands of rows that are filtered and deflated on all
// cores at once, each band primed with the 32 KiB before it, and the bands are joined into one
// zlib stream as parallel gzip does. The file is a plain 8-bit RGB or RGBA PNG that every decoder
// reads; it is RGB when no pixel is transparent.
namespace PngWriter {

// The PNG of the image, or none for a null image. With a density, a pHYs chunk records it (pixels
// per metre, rounded). Premultiplied pixels are written straight, as PNG requires.
// How hard deflate works: `compact` for files that are kept; `quick` for bytes handed over once and
// waited for (the clipboard), about half the work for some 10 % more bytes.
enum class Compression { compact, quick };
std::optional<QByteArray> encode(const QImage& image, std::optional<double> dotsPerInch = std::nullopt,
    Compression compression = Compression::compact);
// The same PNG only while it stays smaller than `byteLimit` bytes; none once it reaches it. The
// bands give up together as soon as their output passes the limit, so a picture that will not fit
// (noise, photographs) costs a fraction of a full encode before the caller turns to another format.
std::optional<QByteArray> encodeWithin(const QImage& image, qsizetype byteLimit, Compression compression = Compression::compact);

}

}
