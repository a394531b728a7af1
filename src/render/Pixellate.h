#pragma once
// Pixellation for redactions: square blocks on a grid from the picture's top-left corner, each the
// mean of the pixels it covers (blocks cut by the far edges average only what they hold, so edges
// are not darkened). A redaction needs only the blocks under it, so the region form computes just
// those; the whole-picture form is the same grid. The blocks of the last few pictures are kept, by
// the picture's cache key (which changes whenever its pixels are changed through QImage), for the
// next redaction drawn over them.
#include <QColor>
#include <QImage>
#include <QRect>
#include <optional>

namespace pixoranda::AnnotationRenderer {

// The block size redactions are pixellated with at `scale` pixels per point: max(10, 10·scale).
int pixellationBlock(double scale);

// The image pixellated in square blocks of `blockSize` pixels; same size, premultiplied ARGB.
// Absent when the image is empty, the block size is below 1 or the bitmap cannot be made.
std::optional<QImage> pixellate(const QImage& image, int blockSize);

// The blocks of that same grid covering `region` (clipped to the image): the picture of the
// block-aligned rectangle `*covered` around it. Absent as for `pixellate`, or when the region misses
// the image.
std::optional<QImage> pixellateRegion(const QImage& image, int blockSize, const QRect& region, QRect* covered);

// The region pixellation redactions are drawn with. It is a replaceable step so that the fallback
// below can be reached: tests put one that fails in its place; nullptr puts `pixellateRegion` back.
using RegionPixellation = std::optional<QImage> (*)(const QImage& image, int blockSize, const QRect& region, QRect* covered);
RegionPixellation regionPixellation();
void setRegionPixellation(RegionPixellation pixellation);

// The mean of the pixels of `region` (clipped to the image), made opaque: what a redaction shows
// when no pixellated picture can be had. Black when nothing of the image is inside the region.
QColor opaqueMeanColor(const QImage& image, const QRect& region);

}
