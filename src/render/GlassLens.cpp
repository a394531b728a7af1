/*
 * Draws a magnifying glass lens: a spot of the backdrop scaled over white, bent by a warp, cut to
 * the lens shape and covered by a lit rim, over a white backing with a shadow. What depends only
 * on size, shape and scale is made once by `glassLensParts` and kept in a shared cache; the
 * content is sampled anew for each draw. `glassLensImage` gives the bare warped content, which
 * `finishGlassLens` can cut and cover in place, while `drawGlassLens` blends backing, content,
 * mask and rim straight into a target, row by row. Both routes read the padded buffer that
 * `paddedSource` fills, which may belong to the thread and is overwritten by its next call.
 */
#include "render/GlassLens.h"

#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "render/GlassLensCache.h"
#include "render/GlassWarp.h"
#include "render/GlassWarpRows.h"
#include "render/MagnifierLens.h"
#include "render/ShadowBlur.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixoranda::AnnotationRenderer {

namespace {

QColor gray(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

// The outline of (0, 0, w, h) inset by `inset` on every side.
QPainterPath insetOutline(LoupeStyle::Shape shape, int w, int h, double inset)
{
    return lensOutline(shape, Rect(inset, inset, w - 2 * inset, h - 2 * inset));
}

// `layer` cut to the lens shape and drawn over `target`.
void drawInside(QImage& target, QImage layer, const QImage& mask)
{
    // DestinationIn multiplies the layer by the mask's alpha, so the mask's colour does not
    // matter. `layer` is taken by value: cutting it leaves the caller's image as it was.
    QPainter cut(&layer);
    cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    cut.drawImage(0, 0, mask);
    cut.end();
    QPainter p(&target);
    p.drawImage(0, 0, layer);
}

// The shadow that the outside of the lens casts inwards: only what falls inside the lens counts.
void drawInnerShadow(QImage& rim, const QImage& ring, int reach, const QImage& mask, const Shadow& shadow)
{
    QImage layer = newBitmap(rim.size());
    if (layer.isNull())
        return;
    QPoint origin;
    const QImage cast = castShadow(ring, shadow, &origin);
    QPainter p(&layer);
    // `origin` is in the ring's coordinates, and the ring is larger than the rim by `reach` on
    // each side, so subtracting `reach` puts the lens-shaped hole exactly over the rim.
    p.drawImage(origin - QPoint(reach, reach), cast);
    p.end();
    drawInside(rim, layer, mask);
}

// The white lens shape on its drop shadow, in a bitmap larger than the lens by `margin` on each
// side so that the shadow has room: at k = 1 the margin is 40 pixels, against an offset of 8 and a
// blur of 28. The shadow is drawn first, so the white shape covers the part beneath it.
std::optional<QImage> drawBacking(int w, int h, LoupeStyle::Shape shape, double k, int margin)
{
    QImage shape2 = newBitmap(w + 2 * margin, h + 2 * margin);
    QImage backing = newBitmap(shape2.size());
    if (shape2.isNull() || backing.isNull())
        return std::nullopt;
    const QPainterPath outline = lensOutline(shape, Rect(margin, margin, w, h));
    QPainter s(&shape2);
    s.setRenderHint(QPainter::Antialiasing);
    s.fillPath(outline, Qt::white);
    s.end();
    QPainter p(&backing);
    drawShadow(p, shape2, QPoint(0, 0), Shadow { gray(0, 0.22), { 0, 8 * k }, 28 * k });
    p.drawImage(0, 0, shape2);
    return backing;
}

// The lens shape as coverage: the antialiased edge gives partial alpha, and users of the mask read
// that alpha alone.
std::optional<QImage> drawMask(int w, int h, LoupeStyle::Shape shape)
{
    QImage mask = newBitmap(w, h);
    if (mask.isNull())
        return std::nullopt;
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(lensOutline(shape, Rect(0, 0, w, h)), Qt::white);
    return mask;
}

// Light and shade along the inside of the lens edge, transparent elsewhere. It is built from
// shadows that an opaque surround casts into a lens-shaped hole; the surround is half the smaller
// side wide, so a 120 × 80 lens gets 40 pixels around it and a 200 × 160 ring.
std::optional<QImage> drawRim(int w, int h, LoupeStyle::Shape shape, double k, const QImage& mask)
{
    QImage rim = newBitmap(w, h);
    const int reach = int(std::ceil(std::min(w, h) / 2.0));
    QImage ring = newBitmap(w + 2 * reach, h + 2 * reach);
    if (rim.isNull() || ring.isNull())
        return std::nullopt;
    {
        // Everything around the lens, opaque: its shadows falling inwards light and shade the edge.
        ring.fill(Qt::black);
        QPainter p(&ring);
        p.setRenderHint(QPainter::Antialiasing);
        // Clear ignores the brush colour and removes by coverage, leaving the hole with an
        // antialiased edge.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(lensOutline(shape, Rect(reach, reach, w, h)), Qt::black);
    }
    const double half = std::min(w, h) / 2.0;
    // The glow grows with the lens rather than with `k`: it spans nine tenths of the band between
    // where refraction starts and the edge.
    const double glow = 0.9 * (1 - GlassWarp::refractionStart) * half;
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(1, 0.55), { 0, 0 }, glow });
    // The offset decides the side: a surround shifted up and left enters the lens at its
    // bottom-right edge, which gets the dark shade, and the next one, shifted down and right,
    // lights the top-left edge. Each is drawn over the ones before.
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(0, 0.16), { -3 * k, -3 * k }, 10 * k });
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(1, 0.8), { 3 * k, 3 * k }, 8 * k });

    QImage line = newBitmap(w, h);
    if (!line.isNull()) {
        QPainter l(&line);
        l.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on its path, so an inset of half the pen's width (1.75 of 3.5) keeps
        // the whole stroke within the outline.
        l.strokePath(insetOutline(shape, w, h, 1.75 * k), QPen(gray(1, 0.96), 3.5 * k));
        l.end();
        QImage layer = newBitmap(w, h);
        QPainter p(&layer);
        drawShadow(p, line, QPoint(0, 0), Shadow { gray(0.55, 0.55), { 0, 0 }, 2.5 * k });
        p.drawImage(0, 0, line);
        p.end();
        // The line's halo has no offset and spreads both ways, so it is cut to the mask before it
        // joins the rim.
        drawInside(rim, layer, mask);
    }
    QPainter p(&rim);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn last so that no light or shade covers it; again the inset is half the pen's width.
    p.strokePath(insetOutline(shape, w, h, 0.375 * k), QPen(gray(0.5, 0.5), 0.75 * k));
    return rim;
}

// Columns (or rows) of a scaled draw: for each target pixel its first source pixel and the 8-bit
// weight of the next one, the edge pixels repeated so the crop's own border is not darkened.
struct Taps {
    // Already offset by `sourceMin`, so it indexes whatever the caller's source pointer or row
    // count starts from.
    std::vector<int> first;
    // From 0 to 256, where 256 takes the next pixel entirely; 0 at the last source pixel, which
    // has no next one.
    std::vector<uint32_t> weight;
};

// Maps the centre of each target pixel in [begin, end) back to the source. With zoom 2 and origin
// 0, pixel 3 gives 3.5 / 2 - 0.5 = 1.25: first pixel 1, weight 64. Pixel 0 gives -0.25, which is
// clamped to 0. `sourceCount` must be at least 1, or the clamp has no valid range.
Taps taps(int begin, int end, double targetOrigin, double zoom, int sourceMin, int sourceCount)
{
    Taps t;
    t.first.reserve(size_t(std::max(0, end - begin)));
    t.weight.reserve(t.first.capacity());
    for (int i = begin; i < end; ++i) {
        const double s = std::clamp((i + 0.5 - targetOrigin) / zoom - 0.5, 0.0, double(sourceCount - 1));
        const int first = std::min(int(s), sourceCount - 1);
        t.first.push_back(sourceMin + first);
        t.weight.push_back(first + 1 < sourceCount ? uint32_t(std::lround((s - first) * 256)) : 0);
    }
    return t;
}


// Of each row y of `buffer`, the columns [read[y].first, read[y].second) outside the columns
// [x0, x1) of the rows [y0, y1) in opaque white.
void fillWhiteAround(QImage& buffer, int x0, int x1, int y0, int y1, const std::vector<std::pair<int, int>>& read)
{
    // `read` must have an entry for each row of the buffer; an empty range leaves its row
    // untouched.
    for (int y = 0; y < buffer.height(); ++y) {
        const auto [first, last] = read[size_t(y)];
        if (first >= last)
            continue;
        auto* row = reinterpret_cast<QRgb*>(buffer.scanLine(y));
        if (y < y0 || y >= y1) {
            std::fill(row + first, row + last, 0xffffffffu);
            continue;
        }
        // The inner clamps keep both fills inside the read range wherever the target lies. For a
        // read range of [10, 90) and a target of [30, 60) they fill [10, 30) and [60, 90); for a
        // target starting at 95 the first fill takes all of [10, 90) and the second nothing.
        std::fill(row + first, row + std::max(first, std::min(last, x0)), 0xffffffffu);
        std::fill(row + std::min(last, std::max(first, x1)), row + last, 0xffffffffu);
    }
}

// Fills `buffer` with `crop` of `image` scaled into `target`, bilinearly, over white; the pixels
// whose centres lie outside `target` are white. Of each row y only the columns `read[y]` are
// filled: the rest is never read.
void drawScaledOverWhite(const QImage& image, const QRect& crop, const QRectF& target, QImage& buffer,
    const std::vector<std::pair<int, int>>& read)
{
    // A pixel belongs to the target when its centre, at i + 0.5, does: a left edge of 10.3 starts
    // at pixel 10, one of 10.6 at pixel 11. The ends are exclusive and never fall below the
    // starts.
    const int x0 = std::clamp(int(std::ceil(target.left() - 0.5)), 0, buffer.width());
    const int x1 = std::clamp(int(std::ceil(target.right() - 0.5)), x0, buffer.width());
    const int y0 = std::clamp(int(std::ceil(target.top() - 0.5)), 0, buffer.height());
    const int y1 = std::clamp(int(std::ceil(target.bottom() - 0.5)), y0, buffer.height());
    fillWhiteAround(buffer, x0, x1, y0, y1, read);
    if (x0 >= x1 || y0 >= y1 || crop.isEmpty())
        return;
    // Columns count from the crop's left edge, since the row pointers below are already moved
    // there; rows count from the top of the image. The crop must lie inside the image.
    const Taps columns = taps(x0, x1, target.left(), target.width() / crop.width(), 0, crop.width());
    const Taps rows = taps(y0, y1, target.top(), target.height() / crop.height(), crop.top(), crop.height());
    detail::forEachRowBand(y1 - y0, x1 - x0, [&](int begin, int end) {
        // Each target row blends its two source rows once per source column it needs, then only
        // across.
        std::vector<uint32_t> blended(size_t(crop.width()) + 1);
        for (int r = begin; r < end; ++r) {
            const auto [first, last] = read[size_t(y0 + r)];
            const int from = std::max(first, x0) - x0;
            const int to = std::min(last, x1) - x0;
            if (from >= to)
                continue;
            const int sy = rows.first[size_t(r)];
            const uint32_t fy = rows.weight[size_t(r)];
            const auto* upper = reinterpret_cast<const QRgb*>(image.constScanLine(sy)) + crop.left();
            // With weight 0 the row below is not addressed at all: at the crop's last row it may
            // not exist.
            const auto* lower = fy ? reinterpret_cast<const QRgb*>(image.constScanLine(sy + 1)) + crop.left() : upper;
            const int sourceFrom = columns.first[size_t(from)];
            // The last target column needs its first source pixel and the one after, hence + 2 for
            // an exclusive end: a first pixel of 7 gives 9, unless the crop ends sooner.
            const int sourceTo = std::min(columns.first[size_t(to - 1)] + 2, crop.width());
            for (int x = sourceFrom; x < sourceTo; ++x)
                blended[size_t(x)] = detail::lerpPixel(upper[x], lower[x], fy);
            // The across blend reads `at[1]` even when its weight is 0, so the last source pixel
            // is repeated in the extra slot.
            if (sourceTo == crop.width())
                blended[size_t(crop.width())] = blended[size_t(crop.width()) - 1];
            auto* out = reinterpret_cast<QRgb*>(buffer.scanLine(y0 + r)) + x0;
            for (int c = from; c < to; ++c) {
                const uint32_t* at = blended.data() + columns.first[size_t(c)];
                const uint32_t p = detail::lerpPixel(at[0], at[1], columns.weight[size_t(c)]);
                // Premultiplied over opaque white: every channel gains what the alpha leaves.
                out[c] = p + (255 - (p >> 24)) * 0x01010101u;
            }
        }
    });
}

// An alpha of 0…255 as a weight of 0…256.
uint32_t alphaWeight(uint32_t pixel)
{
    const uint32_t a = pixel >> 24;
    // Adding the top bit stretches the scale so that full alpha is exactly 256 and loses nothing:
    // 127 stays 127, 128 becomes 129 and 255 becomes 256.
    return a + (a >> 7);
}

// A content pixel cut by the mask's pixel and covered by the rim's.
uint32_t finishedPixel(uint32_t p, uint32_t cut, uint32_t cover)
{
    // All three pixels are premultiplied, so cutting scales the whole pixel and covering is a
    // plain sum. A rim alpha of 128 weighs 129 and leaves 127/256 of the cut content; a rim alpha
    // of 255 leaves none of it.
    return cover + detail::lerpPixel(0, detail::lerpPixel(0, p, alphaWeight(cut)), 256 - alphaWeight(cover));
}

// Per row, the columns between the first and after the last pixel that the mask or the rim touches.
std::vector<std::pair<int, int>> coveredColumns(const QImage& mask, const QImage& rim)
{
    std::vector<std::pair<int, int>> rows(size_t(mask.height()), { 0, 0 });
    for (int y = 0; y < mask.height(); ++y) {
        const auto* cut = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        const auto* cover = reinterpret_cast<const uint32_t*>(rim.constScanLine(y));
        // Starting with `first` past `last` marks a row that nothing touches; such a row keeps the
        // empty range { 0, 0 }.
        int first = mask.width();
        int last = 0;
        for (int x = 0; x < mask.width(); ++x)
            if ((cut[x] | cover[x]) >> 24) {
                first = std::min(first, x);
                last = x + 1;
            }
        if (first < last)
            rows[size_t(y)] = { first, last };
    }
    return rows;
}

// Per row, the longest run of columns where a lens of opaque content comes out opaque.
std::vector<std::pair<int, int>> opaqueColumns(const QImage& mask, const QImage& rim)
{
    std::vector<std::pair<int, int>> rows(size_t(mask.height()), { 0, 0 });
    for (int y = 0; y < mask.height(); ++y) {
        const auto* cut = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        const auto* cover = reinterpret_cast<const uint32_t*>(rim.constScanLine(y));
        std::pair<int, int>& best = rows[size_t(y)];
        // The loop goes one step past the last column so that a run reaching the right edge is
        // closed too. If columns 20 to 99 are opaque, column 100 ends the run as [20, 100). Of
        // equally long runs the first is kept.
        for (int x = 0, start = 0; x <= mask.width(); ++x) {
            if (x < mask.width() && finishedPixel(0xffffffffu, cut[x], cover[x]) >> 24 == 255)
                continue;
            if (x - start > best.second - best.first)
                best = { start, x };
            start = x + 1;
        }
    }
    return rows;
}

// One pixel blended source over onto `under`.
uint32_t over(uint32_t p, uint32_t under)
{
    const uint32_t a = p >> 24;
    // The two shortcuts give the exact pixel: opaque replaces what is under it, and fully clear
    // leaves it unchanged.
    if (a == 255)
        return p;
    return a ? p + detail::lerpPixel(0, under, 256 - alphaWeight(p)) : under;
}

// Fills the padded buffer of a lens with the spot of `backdrop` scaled over white and the band
// around it that the warp reaches. A dragged lens asks for one of the same size every frame, so
// each thread keeps its last one, when it is not large, instead of mapping megabytes anew; `local`
// holds a larger one. None when no bitmap can be made.
const QImage* paddedSource(const GlassWarp& warp, const QImage& backdrop, const Rect& lens, const Rect& source,
    QPoint backdropOrigin, QImage& local)
{
    constexpr qsizetype keptBufferBytes = qsizetype(16) << 20;
    static thread_local QImage kept;
    const QSize padded(warp.paddedWidth(), warp.paddedHeight());
    // 16 MiB is 2048 × 2048 pixels of 4 bytes. The pointer returned aims at `kept` or `local`, so
    // the caller must keep `local` alive and be done with the pixels before this thread calls
    // again.
    QImage& buffer = qsizetype(padded.width()) * padded.height() * 4 <= keptBufferBytes ? kept : local;
    // The buffer is not cleared: it holds either the previous frame or undefined pixels. What the
    // warp reads must therefore be written below, in full, on every path.
    if (buffer.size() != padded)
        buffer = QImage(padded, QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull())
        return nullptr;
    const int w = warp.width();
    const int h = warp.height();
    const Rect sampled = glassSampledRegion(lens, source);
    const Rect crop = sampled.isEmpty()
        ? Rect::null()
        : sampled.integral().intersected(
              Rect(backdropOrigin.x(), backdropOrigin.y(), backdrop.width(), backdrop.height()));
    if (crop.isEmpty()) {
        buffer.fill(0xffffffffu);
        return &buffer;
    }
    // From the backdrop's coordinates to pixels of its image, whose top-left pixel lies at
    // `backdropOrigin`.
    QRect from = toQt(crop).toAlignedRect().translated(-backdropOrigin);
    QImage pixels = backdrop;
    // The scaling reads rows as 32-bit premultiplied pixels. Only the crop is converted, not the
    // whole backdrop, so the crop then starts at (0, 0) of the new image.
    if (pixels.format() != QImage::Format_ARGB32_Premultiplied) {
        pixels = backdrop.copy(from).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        from.moveTopLeft(QPoint(0, 0));
    }
    const double zx = w / source.width();
    const double zy = h / source.height();
    // Where the crop lands in the padded buffer. If the sampled region starts at -5 and the
    // backdrop at 0, a zoom of 2 puts the target's left edge at 10 and the columns before it stay
    // white.
    const QRectF target((crop.minX() - sampled.minX()) * zx, (crop.minY() - sampled.minY()) * zy,
        crop.width() * zx, crop.height() * zy);
    drawScaledOverWhite(pixels, from, target, buffer, warp.readColumns());
    return &buffer;
}

// The lens size in whole pixels; none for less than one pixel.
std::optional<QSize> lensPixels(const Rect& lens)
{
    const double lw = std::ceil(lens.width());
    const double lh = std::ceil(lens.height());
    // Written as negated comparisons so that NaN is refused along with sizes below one; infinities
    // must go before the conversion to int. A width of 120.2 gives 121 pixels.
    if (!(lw >= 1) || !(lh >= 1) || !std::isfinite(lw) || !std::isfinite(lh))
        return std::nullopt;
    return QSize(int(lw), int(lh));
}

}

// The fixed parts of a lens, from the cache or made and stored there. `scaleKey` is the scale in
// hundredths, a whole number so that it can be part of the key: 200 gives k = 2 and a margin of
// 80.
std::optional<GlassParts> glassLensParts(int width, int height, LoupeStyle::Shape shape, int scaleKey)
{
    GlassLensCache& cache = GlassLensCache::shared();
    const GlassKey key { width, height, shape, scaleKey };
    if (std::optional<GlassParts> found = cache.parts(key))
        return found;
    if (width < 1 || height < 1)
        return std::nullopt;
    const double k = scaleKey / 100.0;
    const int margin = int(std::ceil(40 * k));
    GlassParts parts;
    parts.margin = margin;
    parts.backing = drawBacking(width, height, shape, k, margin);
    parts.mask = drawMask(width, height, shape);
    if (parts.mask)
        parts.rim = drawRim(width, height, shape, k, *parts.mask);
    // Without both mask and rim the column ranges stay empty, and `drawGlassLens` refuses such
    // parts.
    if (parts.mask && parts.rim) {
        parts.covered = coveredColumns(*parts.mask, *parts.rim);
        parts.opaque = opaqueColumns(*parts.mask, *parts.rim);
    }
    cache.insertParts(key, parts);
    return parts;
}

// Cuts and covers `content` in place. A mask or rim of another size counts as missing; with
// neither, or with content in another format, the image is left as it is.
void finishGlassLens(QImage& content, const GlassParts& parts)
{
    const QImage* mask = parts.mask && parts.mask->size() == content.size() ? &*parts.mask : nullptr;
    const QImage* rim = parts.rim && parts.rim->size() == content.size() ? &*parts.rim : nullptr;
    if ((!mask && !rim) || content.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int width = content.width();
    detail::forEachRowBand(content.height(), width, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(content.scanLine(y));
            const auto* cut = mask ? reinterpret_cast<const uint32_t*>(mask->constScanLine(y)) : nullptr;
            const auto* cover = rim ? reinterpret_cast<const uint32_t*>(rim->constScanLine(y)) : nullptr;
            for (int x = 0; x < width; ++x) {
                // A missing part cuts nothing (an opaque mask) or covers nothing (a clear rim).
                out[x] = finishedPixel(out[x], cut ? cut[x] : 0xff000000u, cover ? cover[x] : 0);
            }
        }
    });
}

// The part of the backdrop that fills the whole padded buffer: `source` grown on each side by the
// pad, converted from lens pixels to source units. For a 100 pixel lens over a source of 50 the
// zoom is 2, so a pad of 10 would add 5 per side. It is empty for a lens or source without size,
// which `paddedSource` turns into plain white.
Rect glassSampledRegion(const Rect& lens, const Rect& source)
{
    const int w = int(std::ceil(lens.width()));
    const int h = int(std::ceil(lens.height()));
    if (w < 1 || h < 1 || !(source.width() > 0) || !(source.height() > 0))
        return {};
    const int pad = GlassWarp::padFor(w, h);
    const double zx = w / source.width();
    const double zy = h / source.height();
    return Rect(source.minX() - pad / zx, source.minY() - pad / zy, (w + 2 * pad) / zx, (h + 2 * pad) / zy);
}

// The warped content alone, a full rectangle with no mask or rim applied. None when the lens is
// smaller than a pixel or a bitmap cannot be made.
std::optional<QImage> glassLensImage(LoupeStyle::Shape shape, const QImage& backdrop, const Rect& lens,
    const Rect& source, QPoint backdropOrigin)
{
    const std::optional<QSize> size = lensPixels(lens);
    if (!size)
        return std::nullopt;
    const std::shared_ptr<const GlassWarp> warp = GlassWarp::lookup(size->width(), size->height(), shape);
    QImage content(*size, QImage::Format_ARGB32_Premultiplied);
    QImage local;
    const QImage* buffer = content.isNull() ? nullptr : paddedSource(*warp, backdrop, lens, source, backdropOrigin, local);
    if (!buffer)
        return std::nullopt;
    GlassWarp::apply(buffer->constBits(), *warp, content.bits(), content.bytesPerLine());
    return content;
}

// Draws the complete lens with its top-left corner at `at`. Each false return comes before the
// first pixel is written, so the target is then unchanged and the caller can draw in another way.
bool drawGlassLens(QImage& target, QPoint at, LoupeStyle::Shape shape, const QImage& backdrop, const Rect& lens,
    const Rect& source, QPoint backdropOrigin, const GlassParts& parts)
{
    const std::optional<QSize> size = lensPixels(lens);
    if (!size || !parts.mask || !parts.rim || parts.mask->size() != *size || parts.rim->size() != *size
        || parts.covered.size() != size_t(size->height()) || parts.opaque.size() != size_t(size->height())
        || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int m = int(parts.margin);
    // The backing is optional: one whose size or format does not fit is left out and the lens is
    // drawn without it.
    const QImage* backing = parts.backing && parts.backing->size() == *size + QSize(2 * m, 2 * m)
            && parts.backing->format() == QImage::Format_ARGB32_Premultiplied
        ? &*parts.backing
        : nullptr;
    const QPoint backingAt = at - QPoint(m, m);
    const QRect lensArea = QRect(at, *size).intersected(target.rect());
    const QRect area = (backing ? QRect(backingAt, backing->size()) : QRect(at, *size)).intersected(target.rect());
    // A lens wholly outside the target counts as drawn, since there is nothing to paint.
    if (area.isEmpty())
        return true;
    const std::shared_ptr<const GlassWarp> warp = GlassWarp::lookup(size->width(), size->height(), shape);
    QImage local;
    // When only the backing's margin reaches into the target, the content is not sampled at all.
    const QImage* buffer = lensArea.isEmpty() ? nullptr : paddedSource(*warp, backdrop, lens, source, backdropOrigin, local);
    if (!buffer && !lensArea.isEmpty())
        return false;
    const auto* pixels = buffer ? reinterpret_cast<const uint32_t*>(buffer->constBits()) : nullptr;
    const int w = size->width();
    detail::forEachRowBand(area.height(), area.width(), [&](int begin, int end) {
        for (int y = area.top() + begin; y < area.top() + end; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
            // The row within the lens. It is negative or too large in the backing's margin, so
            // `lensRow` must be checked before it indexes anything.
            const int i = y - at.y();
            const bool lensRow = y >= lensArea.top() && y <= lensArea.bottom();
            if (backing) {
                // Under the opaque middle of the lens the backing would only be painted over.
                const int end = area.right() + 1;
                // With both ends at `end` there is no hole: the first loop below paints the whole
                // row and the second nothing. For a lens at x = 100 with the opaque run [20, 100)
                // the hole is [120, 200), clipped to the drawn area.
                int holeFrom = end;
                int holeTo = end;
                if (lensRow && parts.opaque[size_t(i)].first < parts.opaque[size_t(i)].second) {
                    holeFrom = std::clamp(at.x() + parts.opaque[size_t(i)].first, area.left(), end);
                    holeTo = std::clamp(at.x() + parts.opaque[size_t(i)].second, holeFrom, end);
                }
                // Shifted so that the target's column indexes the backing directly.
                const auto* in = reinterpret_cast<const uint32_t*>(backing->constScanLine(y - backingAt.y())) - backingAt.x();
                for (int x = area.left(); x < holeFrom; ++x)
                    out[x] = over(in[x], out[x]);
                for (int x = holeTo; x < end; ++x)
                    out[x] = over(in[x], out[x]);
            }
            if (!lensRow)
                continue;
            const auto [first, last] = parts.covered[size_t(i)];
            // Columns within the lens, clipped to the target: a lens at x = -30 starts at column
            // 30 or later.
            const int from = std::max(first, lensArea.left() - at.x());
            const int to = std::min(last, lensArea.right() + 1 - at.x());
            const auto* cut = reinterpret_cast<const uint32_t*>(parts.mask->constScanLine(i));
            const auto* cover = reinterpret_cast<const uint32_t*>(parts.rim->constScanLine(i));
            uint32_t* lensOut = out + at.x();
            const std::size_t row = std::size_t(i) * std::size_t(w);
            // The lens goes over the target after the backing of the same row, so its soft edge
            // blends with the white shape and shadow already there.
            for (int j = from; j < to; ++j)
                lensOut[j] = over(finishedPixel(warp->sample(pixels, row + std::size_t(j)), cut[j], cover[j]), lensOut[j]);
        }
    });
    return true;
}

}
