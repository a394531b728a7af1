#pragma once
// The glass look of a magnifier: a lens with a soft drop shadow under a white backing, content
// refracted towards the rim (GlassWarp) and a bright rim with inner light and shade. The backing,
// the rim and the lens shape's coverage take several blurred fills, so they are drawn once per lens
// size, shape and scale and kept in the glass cache (GlassLensCache); per frame a lens then costs a
// scale of its spot into the padded source buffer and one pass of the warp.
//
// Everything here is in whole pixels of the lens, origin top-left, y down.
#include "model/Geometry.h"
#include "model/LoupeStyle.h"

#include <QImage>
#include <QPoint>
#include <optional>
#include <utility>
#include <vector>

namespace pixoranda::AnnotationRenderer {

struct GlassParts {
    std::optional<QImage> backing; // the white lens shape casting its shadow, `margin` larger on every side
    std::optional<QImage> rim;     // of the lens size: edge glow, inner light and shade, the bright lines
    std::optional<QImage> mask;    // of the lens size: the lens shape's coverage, which cuts the content
    double margin = 0;             // pixels the backing reaches beyond the lens on every side
    // Per row of the lens, the columns [first, second) outside which the mask and the rim are
    // both clear: the lens shows nothing there.
    std::vector<std::pair<int, int>> covered;
    // Per row of the lens, columns [first, second) over which the finished lens is opaque whatever
    // it shows (its content always is): the backing under them never shows.
    std::vector<std::pair<int, int>> opaque;

    friend bool operator==(const GlassParts&, const GlassParts&) = default;
};

// The parts of a w × h lens of `shape` drawn at the scale key `scaleKey` (scale × 100, rounded):
// from the cache or newly drawn. Absent for a lens of less than one pixel.
std::optional<GlassParts> glassLensParts(int width, int height, LoupeStyle::Shape shape, int scaleKey);

// The refracted content of a lens `lens` (pixels) enlarging `source` (pixels) of an image whose
// pixels from `backdropOrigin` on `backdrop` holds: an image of the lens size rounded up to whole
// pixels. Whatever of the sampled region lies outside the backdrop shows white, so a backdrop that
// is only part of the image holds all of the sampled region that lies within the image.
// Absent for a lens of less than one pixel or when no bitmap can be made.
std::optional<QImage> glassLensImage(LoupeStyle::Shape shape, const QImage& backdrop, const Rect& lens,
    const Rect& source, QPoint backdropOrigin = {});

// The content of a w × h lens made ready to draw, in place: cut to the lens shape by the parts'
// mask and covered by their rim. Rows are split across cores.
void finishGlassLens(QImage& content, const GlassParts& parts);

// The lens's backing and then its finished content drawn over `target` with the lens's top-left
// corner at `at` (pixels of the target), exactly as source-over blends of the backing and of what
// glassLensImage and finishGlassLens make draw them, but in one pass over the rows, split across
// cores, with no content bitmap between and nothing drawn that the opaque content then hides.
// False, with nothing drawn, when the parts do not fit the lens or no buffer can be made.
bool drawGlassLens(QImage& target, QPoint at, LoupeStyle::Shape shape, const QImage& backdrop, const Rect& lens,
    const Rect& source, QPoint backdropOrigin, const GlassParts& parts);

// The pixel rectangle of the backdrop that glassLensImage reads for this lens and source: the
// source widened by the warp's pad in output pixels on every side, made integral.
Rect glassSampledRegion(const Rect& lens, const Rect& source);

}
