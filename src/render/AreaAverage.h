#pragma once
// Shrinking a picture by averaging: each pixel of the result is the mean of the picture's pixels
// under it, each weighted by how much of it lies under. A result pixel depends on nothing but the
// pixels under it, so any part of a shrunk picture can be made again on its own and matches the
// same part made whole bit for bit: an edit of a few hundred pixels of a 5K shot redraws only the
// few pixels of its shrunk copy that show them.
#include <QImage>
#include <QRect>
#include <QRectF>

namespace pixoranda {

// The pixels `area` of `source` stretched over `target` (both in the result's pixel coordinates;
// `target` may be fractional), as a premultiplied ARGB picture of `area`'s size. Pixels `target`
// does not reach are transparent; a pixel it reaches in part is the mean of what it does cover.
// Made for shrinking: a stretch beyond the source's size shows its pixels as blocks. Null when
// the picture cannot be made.
QImage areaAveraged(const QImage& source, const QRectF& target, const QRect& area);

}
