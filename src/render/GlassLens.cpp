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
    p.drawImage(origin - QPoint(reach, reach), cast);
    p.end();
    drawInside(rim, layer, mask);
}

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
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(lensOutline(shape, Rect(reach, reach, w, h)), Qt::black);
    }
    const double half = std::min(w, h) / 2.0;
    const double glow = 0.9 * (1 - GlassWarp::refractionStart) * half;
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(1, 0.55), { 0, 0 }, glow });
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(0, 0.16), { -3 * k, -3 * k }, 10 * k });
    drawInnerShadow(rim, ring, reach, mask, Shadow { gray(1, 0.8), { 3 * k, 3 * k }, 8 * k });

    QImage line = newBitmap(w, h);
    if (!line.isNull()) {
        QPainter l(&line);
        l.setRenderHint(QPainter::Antialiasing);
        l.strokePath(insetOutline(shape, w, h, 1.75 * k), QPen(gray(1, 0.96), 3.5 * k));
        l.end();
        QImage layer = newBitmap(w, h);
        QPainter p(&layer);
        drawShadow(p, line, QPoint(0, 0), Shadow { gray(0.55, 0.55), { 0, 0 }, 2.5 * k });
        p.drawImage(0, 0, line);
        p.end();
        drawInside(rim, layer, mask);
    }
    QPainter p(&rim);
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(insetOutline(shape, w, h, 0.375 * k), QPen(gray(0.5, 0.5), 0.75 * k));
    return rim;
}

// Columns (or rows) of a scaled draw: for each target pixel its first source pixel and the 8-bit
// weight of the next one, the edge pixels repeated so the crop's own border is not darkened.
struct Taps {
    std::vector<int> first;
    std::vector<uint32_t> weight;
};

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

// Draws `crop` of `image` scaled into `target` of the opaque white `buffer`, bilinearly, over white.
// The pixels whose centres lie inside `target` are written.
void drawScaledOverWhite(const QImage& image, const QRect& crop, const QRectF& target, QImage& buffer)
{
    const int x0 = std::max(0, int(std::ceil(target.left() - 0.5)));
    const int x1 = std::min(buffer.width(), int(std::ceil(target.right() - 0.5)));
    const int y0 = std::max(0, int(std::ceil(target.top() - 0.5)));
    const int y1 = std::min(buffer.height(), int(std::ceil(target.bottom() - 0.5)));
    if (x0 >= x1 || y0 >= y1)
        return;
    const Taps columns = taps(x0, x1, target.left(), target.width() / crop.width(), crop.left(), crop.width());
    const Taps rows = taps(y0, y1, target.top(), target.height() / crop.height(), crop.top(), crop.height());
    const int width = crop.width();
    detail::forEachRowBand(y1 - y0, x1 - x0, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const int sy = rows.first[size_t(r)];
            const uint32_t fy = rows.weight[size_t(r)];
            const auto* upper = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
            const auto* lower = fy ? reinterpret_cast<const QRgb*>(image.constScanLine(sy + 1)) : upper;
            auto* out = reinterpret_cast<QRgb*>(buffer.scanLine(y0 + r)) + x0;
            for (int c = 0; c < x1 - x0; ++c) {
                const int sx = columns.first[size_t(c)];
                const uint32_t fx = columns.weight[size_t(c)];
                const int nx = fx && sx + 1 < crop.left() + width ? sx + 1 : sx;
                uint32_t channel[4];
                for (int shift = 0, n = 0; shift < 32; shift += 8, ++n) {
                    const auto at = [shift](QRgb p) { return (p >> shift) & 0xffu; };
                    const uint32_t a = at(upper[sx]) * (256 - fx) + at(upper[nx]) * fx;
                    const uint32_t b = at(lower[sx]) * (256 - fx) + at(lower[nx]) * fx;
                    channel[n] = (a * (256 - fy) + b * fy + (1u << 15)) >> 16;
                }
                // Premultiplied source over opaque white.
                const uint32_t clear = 255 - channel[3];
                out[c] = qRgba(int(channel[2] + clear), int(channel[1] + clear), int(channel[0] + clear), 255);
            }
        }
    });
}

}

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
    cache.insertParts(key, parts);
    return parts;
}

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

std::optional<QImage> glassLensImage(LoupeStyle::Shape shape, const QImage& backdrop, const Rect& lens,
    const Rect& source)
{
    const double lw = std::ceil(lens.width());
    const double lh = std::ceil(lens.height());
    if (!(lw >= 1) || !(lh >= 1) || !std::isfinite(lw) || !std::isfinite(lh))
        return std::nullopt;
    const int w = int(lw);
    const int h = int(lh);
    const std::shared_ptr<const GlassWarp> warp = GlassWarp::lookup(w, h, shape);
    QImage buffer(warp->paddedWidth(), warp->paddedHeight(), QImage::Format_ARGB32_Premultiplied);
    QImage content(w, h, QImage::Format_ARGB32_Premultiplied);
    if (buffer.isNull() || content.isNull())
        return std::nullopt;
    buffer.fill(0xffffffffu);

    const Rect sampled = glassSampledRegion(lens, source);
    const Rect crop = sampled.isEmpty()
        ? Rect::null()
        : sampled.integral().intersected(Rect(0, 0, backdrop.width(), backdrop.height()));
    if (!crop.isEmpty()) {
        const QImage pixels = backdrop.format() == QImage::Format_ARGB32_Premultiplied
            ? backdrop
            : backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double zx = w / source.width();
        const double zy = h / source.height();
        const QRectF target((crop.minX() - sampled.minX()) * zx, (crop.minY() - sampled.minY()) * zy,
            crop.width() * zx, crop.height() * zy);
        drawScaledOverWhite(pixels, toQt(crop).toAlignedRect(), target, buffer);
    }
    GlassWarp::apply(buffer.constBits(), *warp, content.bits(), content.bytesPerLine());
    return content;
}

}
