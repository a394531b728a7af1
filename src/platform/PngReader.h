#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

namespace pixoranda {

// The quick PNG decoder for the pictures users paste and drop, which are mostly screenshots: a
// 4000 × 3000 one takes Qt's decoder about 200 ms, nearly all of it zlib's streaming inflate. Here
// the compressed data is inflated in one call (libdeflate, about six times quicker) and unfiltered
// row by row straight into the system's pixel format.
//
// It reads only the plain kind every screenshot tool writes: 8 bits per sample, greyscale, grey
// with alpha, RGB or RGBA, not interlaced, in sRGB (no colour profile, gamma, chromaticities,
// transparency or orientation chunk). For anything else, for damaged data and for pictures wider
// or taller than `maxPixelSize` it gives none, and callers use the general decoder, which reads
// every PNG and gives the same pixels for these.
namespace PngReader {

// Premultiplied ARGB32, sRGB.
std::optional<QImage> decode(const QByteArray& bytes, int maxPixelSize);

// Whether the bytes begin like a PNG file.
bool hasSignature(const QByteArray& bytes);

// The size the header of a PNG file gives (of any kind, read or not here); none when the bytes do
// not begin with a PNG's signature and header.
std::optional<QSize> headerSize(const QByteArray& bytes);

}

}
