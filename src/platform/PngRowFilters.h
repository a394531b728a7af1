#pragma once
// The per-row work of the PNG writer (and of the TIFF writer, whose predictor is PNG's Sub filter), where nearly all of its time outside deflate goes: turning
// pixels into PNG samples and choosing each row's filter. Every filter reads only raw samples (the
// row and the one above), so all five are computed many bytes at a time; the choice and the bytes
// are exactly those of the plain per-byte definitions.
#include <QtGlobal>
#include <QtGui/qrgb.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pixoranda::PngRowFilters {

enum Filter : uchar { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// One row of 32-bit pixels (QRgb, straight or premultiplied) as R, G, B and, with alpha, straight
// A samples.
void convertRow(const QRgb* in, int width, bool alpha, bool premultiplied, uchar* out);

// The Sub filter alone, without its filter byte: each sample less the one `bpp` to its left (the
// first `bpp` kept). It is also TIFF's horizontal predictor for 8-bit samples.
void subtractLeft(const uchar* current, qsizetype length, int bpp, uchar* out);

// Scratch rows of one thread: one per candidate filter.
struct Candidates {
    std::array<std::vector<uchar>, 5> rows;
    void prepare(qsizetype rowLength);
};

// Filters one row of `length` samples into out (filter byte first), choosing the candidate with
// the lowest sum of its bytes read as signed values. Screenshots are mostly runs of one colour that
// Sub or Up turn into zeros, and those two are cheap; Average and Paeth, which only pay on
// gradients and photographs, are tried only for rows that the cheap filters leave busy. `previous`
// is null for the first row of the image.
void filterRow(const uchar* current, const uchar* previous, qsizetype length, int bpp, Candidates& scratch, uchar* out);

}
