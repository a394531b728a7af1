/*
 * Holds the bitmaps a framed canvas is painted from and makes one again only when the key of what
 * it was made from differs. While the geometry settles, a bitmap of another size is stretched and
 * its key left alone, so the first call after settling makes the exact one. prepare and
 * prepareDevice start the same work on pool threads from copies of the inputs; the matching
 * drawing call takes a result if its inputs are equal and otherwise makes the bitmap itself.
 * References returned point at members or kept looks, which later calls overwrite.
 */
#include "editorwindow/CanvasLayerCache.h"

#include "editorwindow/CanvasAids.h"
#include "model/QtConversions.h"
#include "render/AreaAverage.h"
#include "render/Background.h"
#include "render/TiltWarp.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pixoranda {

namespace {

// Background pictures are made at this width whatever the canvas measures and stretched
// afterwards, so a resize that keeps the proportions needs no new picture. An aspect of 0.625 asks
// for 800 by 500.
constexpr int backdropWidth = 800;
// Pictures this large (a 5K screen) are shown resampled in a window's first frame.
constexpr qint64 provisionalPixels = 8'000'000;

// Device pixels of a rectangle in view points, its origin rounded and its size rounded, so that a
// bitmap of that size drawn at the rounded origin lands 1:1 on the device.
QRect devicePixels(const QRectF& view, double ratio)
{
    // The size is rounded by itself, not from the far edge, so moving a rectangle does not change
    // it and keys that hold only the size survive a pan. At ratio 2, x 10.3 with width 100.2 gives
    // 21 and 200. Neither side goes below one pixel.
    const int x = int(std::lround(view.x() * ratio)), y = int(std::lround(view.y() * ratio));
    return { x, y, std::max(1, int(std::lround(view.width() * ratio))), std::max(1, int(std::lround(view.height() * ratio))) };
}

// Device pixels covering a rectangle in view points entirely.
QRect coveringPixels(const QRectF& view, double ratio)
{
    // Both edges are rounded outwards: 10.3 to 20.6 points at ratio 2 becomes pixels 20 to 42, a
    // width of 22. An empty rectangle on a pixel boundary stays empty, which callers test for.
    const int x0 = int(std::floor(view.left() * ratio)), y0 = int(std::floor(view.top() * ratio));
    const int x1 = int(std::ceil(view.right() * ratio)), y1 = int(std::ceil(view.bottom() * ratio));
    return { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
}

// Whether every pixel of a premultiplied picture is opaque; resampled or averaged it stays so.
bool isOpaque(const QImage& image)
{
    // Another format with an alpha channel counts as not opaque without a look at its pixels, the
    // cautious answer.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return !image.hasAlphaChannel();
    // Each row's alphas are combined without a test per pixel, which the compiler does many pixels
    // at a time; the sizes are read once, QImage's accessors being calls.
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xff000000;
        for (int x = 0; x < width; ++x)
            all &= row[x];
        // The combined alpha is 255 only if each pixel of the row had all eight bits set: a single
        // pixel at 254 clears the lowest bit, and the scan ends at this row.
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

QImage transparentImage(QSize size)
{
    // A new QImage holds arbitrary bytes, so it is cleared before anyone paints on it. It is null
    // for an empty size or when memory runs out, and callers check for that.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

int subpathCount(const QPainterPath& path)
{
    // Each subpath begins with one move, so counting the moves counts the separate outlines.
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).isMoveTo() ? 1 : 0;
    return count;
}

// `content` (device pixels of `pixels`) cut to the antialiased outline `mask` (view points): what
// lies outside the outline is cleared by how much of each pixel it covers, in place, so that the
// pixels wholly inside (nearly all of them) are neither copied nor touched.
QImage masked(QImage content, const QPainterPath& mask, const QRect& pixels, double ratio)
{
    // Clearing needs an alpha channel to write to, and shot() copies rows of the result as four
    // bytes a pixel.
    if (content.format() != QImage::Format_ARGB32_Premultiplied)
        content.convertTo(QImage::Format_ARGB32_Premultiplied);
    QTransform toPixels;
    // Transforms added later act first: a point is scaled to device pixels, then moved to the
    // bitmap's corner. With ratio 2 and a bitmap starting at pixel 20, view x 15 becomes 30 and
    // then 10.
    toPixels.translate(-pixels.x(), -pixels.y());
    toPixels.scale(ratio, ratio);
    const QPainterPath outline = toPixels.map(mask);
    QPainterPath outside;
    // The rectangle reaches a pixel past the bitmap so that its own antialiased border falls
    // outside it and leaves no faint edge.
    outside.addRect(QRectF(content.rect()).adjusted(-1, -1, 1, 1));
    if (subpathCount(outline) == 1) { // one outline that does not cross itself: the even-odd rule gives its complement
        outside.addPath(outline);
        outside.setFillRule(Qt::OddEvenFill);
    } else {
        // With several outlines the even-odd rule could count an overlap as outside, so the shape
        // is really subtracted. An empty outline subtracts nothing, and the whole bitmap is
        // cleared.
        outside = outside.subtracted(outline);
    }
    QPainter painter(&content);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the alpha of the fill matters in this mode: each pixel keeps the share of itself that
    // the fill leaves uncovered.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    return content;
}

// The whole of `source` stretched over `target` (view points), area-averaged when it shrinks,
// and cut to `mask` when given.
CanvasLayerCache::Placed stretched(const QImage& source, const QRectF& target, const QPainterPath* mask, double ratio)
{
    const QRect pixels = devicePixels(target, ratio);
    QImage image = source.size() == pixels.size()
        ? source
        : source.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return {};
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (mask)
        image = masked(std::move(image), *mask, pixels, ratio);
    // The ratio is set last because masked() paints in raw pixels, and a painter on an image that
    // has a ratio would scale its coordinates. The origin is a whole number of pixels divided by
    // the ratio, so the bitmap is drawn without resampling.
    image.setDevicePixelRatio(ratio);
    return { std::move(image), QPointF(pixels.x() / ratio, pixels.y() / ratio) };
}

// The product is taken in 64 bits so that huge sizes do not overflow. 3840 by 2160 is 8,294,400
// pixels and counts as large; 2560 by 1600 is 4,096,000 and does not.
bool isLarge(QSize picture) { return qint64(picture.width()) * picture.height() >= provisionalPixels; }

std::optional<QImage> backdropPicture(const FrameStyle& style, double aspect)
{
    return backgroundImage(style, backdropWidth, std::max(backdropWidth * aspect, 1.0));
}

// The backdrop's picture stretched over the canvas rectangle and rounded.
CanvasLayerCache::Placed backdropShown(const QImage& picture, const QRectF& canvas, double radius, double ratio)
{
    const QPainterPath outline = CanvasAids::roundedRect(canvas, radius);
    return stretched(picture, canvas, &outline, ratio);
}

// The shadow of a rounded rectangle of `size` (device pixels).
TintedShadow roundedShadow(QSizeF size, double radius, const Shadow& shadow)
{
    // The caster sits at the origin, so the result does not depend on where it is shown;
    // drawTinted moves it into place.
    return tinted(roundedRectShadowMask(QRectF(QPointF(), size), radius, shadow), shadow.color);
}

Shadow shotShadowOf(const FrameStyle& style, const CanvasPlacement& placement, bool device, double ratio)
{
    const double p = std::min(style.shadowAmount, 100.0) / 100;
    const double k = placement.zoomScale * placement.uiScale;
    // The amount is capped at 100 and sets opacity, offset and blur together. At 50, p is 0.5:
    // alpha 0.23, an offset of 11 and a blur of 15, the last two then multiplied by both scales
    // and the ratio.
    if (style.backgroundOn && style.shadowOn && style.shadowAmount > 0) {
        QColor colour(0, 0, 0);
        colour.setAlphaF(float(0.3 * p + 0.08));
        return { colour, Point { 0, k * (14 * p + 4) * ratio }, k * (40 * p + 10) / 2 * ratio };
    }
    // A fully transparent colour stands for no shadow, and callers test the alpha before making
    // anything.
    if (device || style.backgroundOn)
        return { QColor(0, 0, 0, 0), {}, 0 };
    // A bare card without a background gets a faint fixed shadow, which depends on the ratio but
    // not on the zoom.
    QColor colour(0, 0, 0);
    colour.setAlphaF(0.18f);
    return { colour, Point { 0, 2 * ratio }, 8 * ratio };
}

// A device layer drawn at the size it is shown (rather than shrunk from a larger picture, which
// costs several times more): the pixels `part` of the whole frame stretched over `pixels`.
QImage drawnDeviceLayer(const DeviceFrame& device, const DeviceFrame::Layout& layout, QSize pixels, const QRect& part, bool withBody)
{
    QImage image = transparentImage(part.size());
    if (image.isNull())
        return image;
    QPainter painter(&image);
    // Layout units are scaled to the pixels of the whole frame first and then shifted, so a part
    // holds just what the same area of a whole layer would. Scaling to the part's own size would
    // squeeze the entire frame into it.
    painter.translate(-part.topLeft());
    painter.scale(pixels.width() / layout.canvas.width, pixels.height() / layout.canvas.height);
    if (withBody)
        device.drawBody(layout, painter);
    device.drawOverlay(layout, painter);
    return image;
}

// The device's two layers over `pixels`: the body with the overlay, and the overlay alone, which
// covers only the few pixels around its pieces (placed at `topOffset` in the body's pixels), so
// that making it and drawing it over the shot at every paint cost little.
struct DeviceLayers {
    QImage body, top;
    QPoint topOffset;
};

DeviceLayers drawnDeviceLayers(const DeviceFrame& device, Size shotSize, QSize pixels)
{
    const DeviceFrame::Layout layout = device.layout(shotSize);
    // Written as a negated comparison so that a size that is not a number is turned away along
    // with zero and negative ones, all of which would spoil the divisions by it.
    if (!(layout.canvas.width > 0) || !(layout.canvas.height > 0))
        return {};
    DeviceLayers layers;
    const QRect whole(QPoint(), pixels);
    layers.body = drawnDeviceLayer(device, layout, pixels, whole, true);
    const Rect overlay = device.overlayBounds(layout);
    // Without an overlay the top image stays null, and drawing a null layer does nothing.
    if (overlay.isEmpty())
        return layers;
    const double sx = pixels.width() / layout.canvas.width, sy = pixels.height() / layout.canvas.height;
    // A pixel more on each side for the antialiased edges.
    const QRect part = coveringPixels(QRectF(overlay.minX() * sx, overlay.minY() * sy, overlay.width() * sx, overlay.height() * sy), 1)
                           .adjusted(-1, -1, 1, 1)
                           .intersected(whole);
    if (part.isEmpty())
        return layers;
    layers.top = drawnDeviceLayer(device, layout, pixels, part, false);
    layers.topOffset = part.topLeft();
    return layers;
}

// The shadow a device casts over `pixels`, from its silhouette. Its blur is soft enough for a mask
// of half the size or less, which costs a quarter of a full-size one to blur; it is kept at full
// size, as it is drawn at every paint.
TintedShadow deviceShadow(const DeviceFrame& device, Size shotSize, QSize pixels, const Shadow& shadow)
{
    const DeviceFrame::Layout layout = device.layout(shotSize);
    if (!(layout.canvas.width > 0) || !(layout.canvas.height > 0))
        return {};
    const QTransform toPixels = QTransform::fromScale(pixels.width() / layout.canvas.width, pixels.height() / layout.canvas.height);
    return atFullSize(tinted(shadowMask(toPixels.map(device.silhouette(layout)), shadow, 2), shadow.color));
}

// `stretch` scales a shadow made for another size of its caster.
void drawTinted(QPainter& painter, const TintedShadow& shadow, QPointF viewOrigin, double ratio, QSizeF stretch = { 1, 1 })
{
    if (shadow.image.isNull())
        return;
    painter.save();
    painter.translate(viewOrigin);
    // Shadows are made in device pixels, so dividing by the ratio brings them back to view points.
    // One made for a caster 400 pixels wide and now shown at 500 has a stretch of 1.25, which at
    // ratio 2 gives a scale of 0.625.
    painter.scale(stretch.width() / ratio, stretch.height() / ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    shadow.draw(painter);
    painter.restore();
}

}

void CanvasLayerCache::Placed::draw(QPainter& painter) const
{
    if (image.isNull())
        return;
    // Without a size the bitmap is drawn at its own ratio, pixel for pixel. Only stretchedTo sets
    // a size, and such a picture is resampled smoothly at each paint.
    if (!size) {
        painter.drawImage(origin, image);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, *size), image);
    painter.restore();
}

// Maps a layer made for the rectangle `built` onto `now`, keeping its relative place. If x 100
// with width 400 becomes x 80 with width 500, a layer at x 120 moves to 80 + 20 × 1.25 = 105. The
// image's own size is read, not one set by an earlier stretch, so callers pass the layer as it was
// made. The pixels are shared, not copied.
CanvasLayerCache::Placed CanvasLayerCache::stretchedTo(const Placed& placed, const QRectF& built, const QRectF& now)
{
    if (placed.isNull() || built.isEmpty())
        return placed;
    const double sx = now.width() / built.width(), sy = now.height() / built.height();
    const QPointF offset = placed.origin - built.topLeft();
    const QSizeF size = placed.image.deviceIndependentSize();
    return { placed.image, now.topLeft() + QPointF(offset.x() * sx, offset.y() * sy), QSizeF(size.width() * sx, size.height() * sy) };
}

// Compares only the style fields that choose the background, so a changed shadow setting keeps the
// picture. Aspects less than 0.01 apart count as equal: 0.625 and 0.630 share a picture. The key
// kept is the one the picture was made for, so a slow resize is measured from there and cannot
// drift unnoticed.
bool operator==(const CanvasLayerCache::BackdropKey& a, const CanvasLayerCache::BackdropKey& b)
{
    const FrameStyle &s = a.style, &t = b.style;
    return s.kind == t.kind && s.colorIndex == t.colorIndex && s.gradientIndex == t.gradientIndex && s.imageIndex == t.imageIndex
        && s.customColor == t.customColor && s.customGradient == t.customGradient && s.customImagePath == t.customImagePath
        && std::fabs(a.aspect - b.aspect) < 0.01;
}

template <typename Inputs, typename Made>
std::optional<Made> CanvasLayerCache::takePrepared(std::optional<Prepared<Inputs, Made>>& prepared, const Inputs& inputs)
{
    // The slot is emptied whether or not the inputs match: a result that does not fit the first
    // call that needs it is dropped, and the caller makes its own.
    std::optional<Prepared<Inputs, Made>> taken = std::exchange(prepared, std::nullopt);
    if (!taken || !(taken->inputs == inputs))
        return std::nullopt;
    return std::exchange(taken->job, nullptr)->take();
}

CanvasLayerCache::BackdropKey CanvasLayerCache::backdropKeyOf(const FrameStyle& style, const CanvasPlacement& placement)
{
    const Rect& canvas = placement.canvasRect;
    // The floor of one point keeps an empty canvas from dividing by zero.
    return { style, canvas.height() / std::max(1.0, canvas.width()) };
}

// Works in two stages: the background picture, keyed by style and aspect, and that picture
// stretched and rounded, keyed by size, radius and ratio. A resize therefore usually repeats only
// the second. The reference is good until the next call.
const CanvasLayerCache::Placed& CanvasLayerCache::backdrop(const FrameStyle& style, const CanvasPlacement& placement, double ratio)
{
    const Rect& canvas = placement.canvasRect;
    const BackdropKey key = backdropKeyOf(style, placement);
    std::optional<Placed> preparedShown;
    if (m_backdropKey != key) {
        m_backdropKey = key;
        if (std::optional<MadeBackdrop> made = takePrepared(m_preparedBackdrop,
                BackdropInputs { style, key.aspect, canvas, placement.canvasCornerRadius(), ratio })) {
            m_backdropPicture = std::move(made->picture);
            m_backdropOpaque = made->opaque;
            preparedShown = std::move(made->shown);
        } else {
            m_backdropPicture = backdropPicture(style, key.aspect);
            m_backdropOpaque = m_backdropPicture && isOpaque(*m_backdropPicture);
        }
        // Without a display key the settling branch below cannot stretch the old background, and
        // the second stage must run for the new picture.
        m_backdropDisplayKey.reset();
        ++m_rebuilds.backdrop;
    }
    // A style that yields no picture gives an empty layer, which draws nothing.
    if (!m_backdropPicture) {
        m_backdrop = {};
        return m_backdrop;
    }
    const DisplayKey display { m_backdropPicture->cacheKey(), devicePixels(toQt(canvas), ratio).size(),
        placement.canvasCornerRadius(), ratio };
    if (m_backdropDisplayKey != display) {
        // Only size or radius may differ here. Another picture or ratio is made exactly at once,
        // even while settling, because the old bitmap would show the wrong thing.
        if (m_settling && m_backdropDisplayKey && m_backdropDisplayKey->picture == display.picture && m_backdropDisplayKey->ratio == ratio) {
            m_shown = stretchedTo(m_backdrop, m_backdropBuiltFor, toQt(canvas));
            return m_shown;
        }
        m_backdropDisplayKey = display;
        m_backdropBuiltFor = toQt(canvas);
        // The picture prepared was shown so for this very canvas and ratio.
        m_backdrop = preparedShown ? std::move(*preparedShown)
                                   : backdropShown(*m_backdropPicture, toQt(canvas), placement.canvasCornerRadius(), ratio);
        ++m_rebuilds.backdropDisplay;
    }
    // Kept for the canvas's size: a pan that keeps the size moves it.
    const QPoint at = devicePixels(toQt(canvas), ratio).topLeft();
    m_backdrop.origin = QPointF(at.x() / ratio, at.y() / ratio);
    return m_backdrop;
}

std::pair<Shadow, CanvasLayerCache::ShadowKey> CanvasLayerCache::canvasShadowOf(const CanvasPlacement& placement, double ratio)
{
    QColor colour = QColor::fromRgbF(0.16f, 0.16f, 0.31f);
    colour.setAlphaF(0.14f);
    const Shadow shadow { colour, Point { 0, 8 * ratio }, 15 * ratio };
    // Size, radius, offset and blur are all in device pixels. The canvas's position is left out,
    // so a pan reuses the shadow, and the shape is 0 because a rounded rectangle is fully
    // described by the rest.
    return { shadow, ShadowKey { toQt(placement.canvasRect.size) * ratio, placement.canvasCornerRadius() * ratio, shadow, 0 } };
}

// `shape` is the cache key of a device's body image, or 0 for a plain card. It tells apart two
// devices whose rectangles have the same size but cast different outlines.
CanvasLayerCache::ShadowKey CanvasLayerCache::shotShadowKeyOf(const CanvasPlacement& placement, const Shadow& shadow, const Rect& caster,
    qint64 shape, double ratio)
{
    return { toQt(caster.size) * ratio, placement.shotCornerRadius * ratio, shadow, shape };
}

bool CanvasLayerCache::stretchesCanvasShadow(const Shadow& shadow) const
{
    // The kept size is what the stretch divides by, hence the test for empty. A different colour,
    // offset or blur is made anew, since stretching cannot produce it.
    return m_settling && m_canvasShadowKey && m_canvasShadowKey->shadow == shadow && !m_canvasShadowKey->size.isEmpty();
}

bool CanvasLayerCache::stretchesShotShadow(bool sameCaster) const
{
    return m_settling && m_shotShadowKey && !m_shotShadowCaster.isEmpty() && sameCaster;
}

void CanvasLayerCache::drawCanvasShadow(QPainter& painter, const CanvasPlacement& placement, double ratio)
{
    const auto [shadow, key] = canvasShadowOf(placement, ratio);
    const QSizeF size = key.size;
    if (m_canvasShadowKey != key) {
        if (stretchesCanvasShadow(shadow)) {
            const QSizeF built = m_canvasShadowKey->size;
            // m_canvasShadowKey is not updated on this path: it must go on describing the bitmap
            // held, both as the base of the next stretch and so that the exact shadow is made once
            // settling ends.
            drawTinted(painter, m_canvasShadow, toQt(placement.canvasRect.origin), ratio,
                { size.width() / built.width(), size.height() / built.height() });
            return;
        }
        m_canvasShadowKey = key;
        std::optional<TintedShadow> prepared = takePrepared(m_preparedCanvasShadow, key);
        m_canvasShadow = prepared ? std::move(*prepared) : roundedShadow(size, key.radius, shadow);
        ++m_rebuilds.canvasShadow;
    }
    drawTinted(painter, m_canvasShadow, toQt(placement.canvasRect.origin), ratio);
}

// Finds the device look first, because the shadow's key includes the identity of the body image.
// An exact look brings its own shadow if that was made with the same settings; otherwise the last
// shadow drawn is stretched or a new one is made.
void CanvasLayerCache::drawShotShadow(QPainter& painter, const FrameStyle& style, const CanvasPlacement& placement,
    const std::optional<DeviceFrame>& device, Size deviceShotSize, double ratio)
{
    const Shadow shadow = shotShadowOf(style, placement, device.has_value(), ratio);
    if (shadow.color.alpha() == 0 || !(shadow.blur > 0))
        return;
    const Rect& caster = device ? placement.shotRect : placement.imageRect;
    bool exact = true;
    DeviceLook* look = device ? deviceLook(*device, deviceShotSize, placement, ratio, exact) : nullptr;
    const Placed* body = look ? &look->body : nullptr;
    const ShadowKey key = shotShadowKeyOf(placement, shadow, caster, body ? body->image.cacheKey() : 0, ratio);
    const QSizeF size = key.size;
    // Each device look keeps the shadow its body casts; the card's is kept here.
    const bool kept = look ? look->shadowKey == key : m_shotShadowKey == key;
    if (!kept || !exact) {
        // Another size of the same caster is stretched while the geometry settles; another
        // device's shadow would show the wrong shape.
        const bool sameCaster = look ? m_shotShadowDevice == std::pair(look->key.device, look->key.shot) : !m_shotShadowDevice;
        if (stretchesShotShadow(sameCaster)) {
            // A device's shadow starts at the same rounded pixel as its body, so the two do not
            // slide apart by a fraction of a pixel; a card's starts at its unrounded corner.
            const QPointF origin = body ? devicePixels(toQt(placement.shotRect), ratio).topLeft() / ratio : toQt(caster.origin);
            drawTinted(painter, m_shotShadow, origin, ratio,
                { caster.width() / m_shotShadowCaster.width(), caster.height() / m_shotShadowCaster.height() });
            return;
        }
        if (body) {
            m_shotShadow = deviceShadow(look->key.device, look->key.shot, look->key.pixels, shadow);
        } else {
            std::optional<TintedShadow> prepared = takePrepared(m_preparedCardShadow, key);
            m_shotShadow = prepared ? std::move(*prepared) : roundedShadow(size, key.radius, shadow);
        }
        if (look) {
            // The shadow is stored with the look as well as in m_shotShadow, so going back to a
            // device still in the list brings its shadow back without a new blur.
            look->shadowKey = key;
            look->shadow = m_shotShadow;
        }
        ++m_rebuilds.shotShadow;
    } else if (look) {
        m_shotShadow = look->shadow;
    }
    // These three describe what m_shotShadow now holds, also when it came from a kept look.
    // stretchesShotShadow and the stretch itself rely on them, so they must change together with
    // it.
    m_shotShadowKey = key;
    m_shotShadowCaster = toQt(caster.size);
    m_shotShadowDevice = look ? std::optional(std::pair(look->key.device, look->key.shot)) : std::nullopt;
    drawTinted(painter, m_shotShadow, body ? body->origin : toQt(caster.origin), ratio);
}

CanvasLayerCache::DeviceKey CanvasLayerCache::deviceKeyOf(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio) const
{
    // Only the size in pixels is part of the key, not the position, so a look survives a pan;
    // deviceLook places it anew on each exact hit.
    return { device, shotSize, devicePixels(toQt(placement.shotRect), ratio).size(), ratio };
}

// False means that deviceLook can answer without drawing: with an exact match, or, while settling,
// with the front look at another size. deviceLook relies on this when it returns the front look,
// so the two conditions have to stay in step.
bool CanvasLayerCache::needsLook(const DeviceKey& key) const
{
    if (std::ranges::find(m_deviceLooks, key, &DeviceLook::key) != m_deviceLooks.end())
        return false;
    // While the geometry settles the last look made for the device is stretched instead.
    if (m_settling && !m_deviceLooks.empty()) {
        const DeviceKey& last = m_deviceLooks.front().key;
        if (last.device == key.device && last.shot == key.shot && last.ratio == key.ratio)
            return false;
    }
    return true;
}

void CanvasLayerCache::prepareDevice(const DeviceFrame& device, Size shotSize, const FrameStyle& style,
    const CanvasPlacement& placement, double ratio)
{
    const DeviceKey key = deviceKeyOf(device, shotSize, placement, ratio);
    if (m_pendingLook && m_pendingLook->key == key)
        return;
    if (!needsLook(key))
        return;
    // A look under way for another key is finished and kept in the list, not thrown away, before
    // its place is taken.
    takePendingLook();
    const Shadow shadow = shotShadowOf(style, placement, true, ratio);
    // The body image does not exist yet, so the shape is 0 for now and takePendingLook fills it
    // in. The other fields must equal those drawShotShadow computes for the same placement, or the
    // prepared shadow would be made a second time.
    std::optional<ShadowKey> shadowKey;
    if (shadow.color.alpha() != 0 && shadow.blur > 0)
        shadowKey = ShadowKey { toQt(placement.shotRect.size) * ratio, placement.shotCornerRadius * ratio, shadow, 0 };
    std::shared_ptr<PoolJob<TintedShadow>> shadowJob;
    if (shadowKey)
        shadowJob = PoolJob<TintedShadow>::start([key, shadow] { return deviceShadow(key.device, key.shot, key.pixels, shadow); });
    // Both jobs capture copies of the key and touch no member of the cache, so the drawing thread
    // can go on using it meanwhile.
    auto layersJob = PoolJob<MadeLayers>::start([key] {
        DeviceLayers layers = drawnDeviceLayers(key.device, key.shot, key.pixels);
        layers.body.setDevicePixelRatio(key.ratio);
        layers.top.setDevicePixelRatio(key.ratio);
        return MadeLayers { std::move(layers.body), std::move(layers.top), layers.topOffset };
    });
    m_pendingLook = PendingLook { key, shadowKey, std::move(layersJob), std::move(shadowJob) };
}

void CanvasLayerCache::takePendingLook()
{
    if (!m_pendingLook)
        return;
    PendingLook pending = std::move(*m_pendingLook);
    m_pendingLook.reset();
    MadeLayers made = pending.layers->take();
    DeviceLook look { pending.key, { std::move(made.body), {} }, { std::move(made.top), {} }, made.topOffset, {}, std::nullopt, {} };
    if (pending.shadowKey) {
        ShadowKey key = *pending.shadowKey;
        // With the real body's identity in the key, drawShotShadow recognises this shadow as
        // belonging to the look and does not blur it again.
        key.shape = look.body.image.cacheKey();
        look.shadowKey = key;
        look.shadow = pending.shadow->take();
        ++m_rebuilds.shotShadow;
    }
    keepLook(std::move(look));
}

void CanvasLayerCache::keepLook(DeviceLook look)
{
    // The front is the look used last. Once the list is over its limit the one at the back is
    // destroyed, so a pointer to a look must not be held across this call.
    m_deviceLooks.push_front(std::move(look));
    if (m_deviceLooks.size() > keptDeviceLooks)
        m_deviceLooks.pop_back();
    ++m_rebuilds.device;
}

// Returns the look for this device and size, taking it from the pending job, from the list or by
// drawing it. `exact` comes back false when a look of another size stands in, and the caller then
// has to stretch it. The pointer is for immediate use: later calls reorder and trim the list.
CanvasLayerCache::DeviceLook* CanvasLayerCache::deviceLook(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio, bool& exact)
{
    const DeviceKey key = deviceKeyOf(device, shotSize, placement, ratio);
    if (m_pendingLook && m_pendingLook->key == key)
        takePendingLook();
    const QRect pixels = devicePixels(toQt(placement.shotRect), ratio);
    auto found = std::ranges::find(m_deviceLooks, key, &DeviceLook::key);
    exact = found != m_deviceLooks.end();
    if (!exact) {
        if (!needsLook(key))
            return &m_deviceLooks.front();
        DeviceLayers layers = drawnDeviceLayers(device, shotSize, pixels.size());
        layers.body.setDevicePixelRatio(ratio);
        layers.top.setDevicePixelRatio(ratio);
        keepLook({ key, { std::move(layers.body), {} }, { std::move(layers.top), {} }, layers.topOffset, {}, std::nullopt, {} });
        found = m_deviceLooks.begin();
    } else if (found != m_deviceLooks.begin()) {
        // A look that is found moves to the front, so the back of the list is the one unused for
        // longest. The front is also the only look that may be stretched while settling.
        DeviceLook moved = std::move(*found);
        m_deviceLooks.erase(found);
        m_deviceLooks.push_front(std::move(moved));
        found = m_deviceLooks.begin();
    }
    DeviceLook& look = *found;
    // The position is not in the key, so it is refreshed here on each exact use. The overlay adds
    // its offset within the body: 30 pixels at ratio 2 is 15 points.
    const QPointF origin = pixels.topLeft() / ratio;
    look.body.origin = origin;
    look.top.origin = origin + QPointF(look.topOffset) / ratio;
    // builtFor takes its size from the body as drawn, the base against which a later stretch is
    // measured; if the body is null, the size asked for stands in.
    look.builtFor = QRectF(origin, look.body.image.isNull() ? QSizeF(pixels.size()) / ratio : look.body.image.deviceIndependentSize());
    return &look;
}

const CanvasLayerCache::Placed& CanvasLayerCache::deviceBody(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio)
{
    return deviceLayer(device, shotSize, placement, ratio, &DeviceLook::body, m_bodyShown);
}

const CanvasLayerCache::Placed& CanvasLayerCache::deviceTop(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio)
{
    return deviceLayer(device, shotSize, placement, ratio, &DeviceLook::top, m_topShown);
}

// `layer` picks the body or the overlay of the look. Each caller passes its own member for the
// stretched result, so stretching the overlay does not overwrite a body still referred to.
const CanvasLayerCache::Placed& CanvasLayerCache::deviceLayer(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio, Placed DeviceLook::*layer, Placed& stretched)
{
    bool exact = true;
    const DeviceLook* look = deviceLook(device, shotSize, placement, ratio, exact);
    if (exact)
        return look->*layer;
    stretched = stretchedTo(look->*layer, look->builtFor, toQt(placement.shotRect));
    return stretched;
}

// Tries the cheapest answer first: the bitmap as it is, a stretched one while settling, the one
// shown before it, a patch of the changed parts, and last a new bitmap. That one may be
// provisional, for dropProvisionalShot to replace later.
const CanvasLayerCache::Placed& CanvasLayerCache::shot(const QImage& picture, const PictureChanges& changes,
    const std::optional<WindowChrome>& chrome, double chromeWidth, const CanvasPlacement& placement, const QRectF& area,
    double ratio)
{
    const std::optional<ChromeKey> chromeKey = updatedBar(chrome, chromeWidth);
    const ShotKey key = shotKeyOf(picture.cacheKey(), chromeKey, placement, area, ratio);
    const QPainterPath& mask = key.mask;
    const QRect& pixels = key.pixels;
    // Read and cleared before the early returns, so only the first call after settling sees it.
    // That call does not resample the last bitmap below, or the end of a resize would show one
    // more approximation.
    const bool justSettled = std::exchange(m_justSettled, false);
    if (m_shotKey == key)
        return m_shot;
    if (m_settling && m_shotKey && m_shotKey->picture == key.picture && m_shotKey->chrome == key.chrome && m_shotKey->ratio == ratio
        && !m_shot.isNull()) {
        m_shotShown = stretchedTo(m_shot, m_shotBuiltFor, toQt(placement.fullImageRect));
        return m_shotShown;
    }

    // Two bitmaps are kept, so switching back and forth between two states, such as undo and redo,
    // only swaps them. A provisional one is not kept, as coming back to it would show the
    // approximation again.
    if (m_previousShot && m_previousShot->key == key) {
        KeptShot shown { *m_shotKey, m_shot, m_shotBuiltFor };
        m_shotKey = m_previousShot->key;
        m_shot = m_previousShot->shot;
        m_shotBuiltFor = m_previousShot->builtFor;
        m_previousShot = m_shotProvisional ? std::nullopt : std::optional(std::move(shown));
        m_shotProvisional = false;
        return m_shot;
    }

    // A picture edited in part (a mark added or changed) makes again only what shows the change.
    if (m_shotKey && changes && !m_shotProvisional && !m_shot.isNull() && !picture.isNull()) {
        // The old key with the new picture put in equals the new key only if geometry, chrome,
        // outline and ratio are all unchanged. Only then do the pixels outside the changed region
        // still hold.
        ShotKey before = *m_shotKey;
        before.picture = key.picture;
        std::optional<QRegion> changed;
        if (before == key)
            changed = changes(m_shotKey->picture, key.picture);
        if (changed) {
            // An answer from `changes`, even an empty region, means the rest of the bitmap can
            // stay: with no parts to make, only the key moves on. No answer at all leads to a
            // whole new bitmap.
            m_shotKey = key;
            const QRegion parts = shownPixels(picture, *changed, placement, ratio) & pixels;
            for (const QRect& part : parts) {
                const QImage made = shotPart(picture, chrome, m_bar, placement, mask, part, ratio, false);
                if (made.isNull()) {
                    // Some parts may already show the new picture and others the old. Clearing the
                    // key keeps this mixture from being shown, kept as the previous shot or used
                    // as a source, and the code below makes everything again.
                    m_shotKey.reset();
                    break;
                }
                const QPoint at = part.topLeft() - pixels.topLeft();
                // Rows are copied over the old pixels, not painted, as blending would add the new
                // edges to the old ones. Both images have four bytes a pixel: a part at pixel 130
                // in a bitmap that starts at 100 goes 30 pixels, or 120 bytes, into the row.
                for (int y = 0; y < made.height(); ++y)
                    std::memcpy(m_shot.image.scanLine(at.y() + y) + qsizetype(at.x()) * 4, made.constScanLine(y),
                        std::size_t(made.width()) * 4);
            }
            if (m_shotKey) {
                ++m_rebuilds.shotPatches;
                return m_shot;
            }
        }
    }

    const bool first = !m_shotMade;
    m_shotMade = true;
    const bool large = isLarge(picture.size());
    // True when the visible area cuts nothing off the outline. A bitmap cut by the view lacks
    // pixels that another geometry may need, so only a whole one can serve as the source for the
    // next.
    const bool whole = pixels == coveringPixels(mask.boundingRect(), ratio);
    // The exact bitmap of this picture at another geometry (a device tried, a crop changed),
    // which shows it whole.
    std::optional<KeptShot> last;
    if (large && whole && m_shotWhole && !justSettled && m_shotKey && !m_shotProvisional && !m_shot.isNull() && m_shotKey->picture == key.picture
        && m_shotKey->chrome == key.chrome && m_shotKey->ratio == ratio)
        last = KeptShot { *m_shotKey, m_shot, m_shotBuiltFor };
    if (m_shotKey && !m_shotProvisional && !m_shot.isNull())
        m_previousShot = KeptShot { *m_shotKey, m_shot, m_shotBuiltFor };
    // The key is stored before the bitmap is made, so a result that comes out empty or null is
    // remembered as well and not tried again at each paint with the same key.
    m_shotKey = key;
    m_shotBuiltFor = toQt(placement.fullImageRect);
    m_shotWhole = whole;
    ++m_rebuilds.shot;
    m_shot = {};
    m_shotProvisional = false;
    // The first bitmap may have been prepared; whatever was prepared is of no use after this one.
    std::optional<Prepared<ShotInputs, QImage>> prepared = std::exchange(m_preparedShot, std::nullopt);
    if (pixels.isEmpty() || picture.isNull())
        return m_shot;
    const Rect& full = placement.fullImageRect;
    // Picture pixels per device pixel: 5120 pixels across 1280 points at ratio 2 give 2. Above 1
    // the picture shrinks; when it does not, a direct draw is cheap and the last bitmap is not
    // used.
    const double sx = picture.width() / (full.width() * ratio), sy = picture.height() / (full.height() * ratio);
    // Averaging a large picture costs several times a resampled draw: the first frame of a window
    // is drawn resampled, and a new geometry from the bitmap shown before, which costs a fraction
    // of either; both are made exact a moment later.
    QImage image;
    if (last && (sx > 1 || sy > 1)) {
        m_shotProvisional = true;
        image = resampledShot(*last, placement, mask, pixels, ratio);
    } else {
        m_shotProvisional = first && firstIsProvisional(picture.size(), placement, ratio);
        // The inputs include whether the bitmap is provisional, so a job that made the other
        // quality is refused. A job that is not taken ends with the local `prepared`.
        std::optional<QImage> made = takePrepared(prepared, shotInputsOf(key, chrome.has_value(), m_shotProvisional));
        image = made ? std::move(*made) : shotPart(picture, chrome, m_bar, placement, mask, pixels, ratio, m_shotProvisional);
    }
    // With nothing to show there is nothing to refine, so dropProvisionalShot must not clear the
    // key for it.
    if (image.isNull()) {
        m_shotProvisional = false;
        return m_shot;
    }
    image.setDevicePixelRatio(ratio);
    m_shot = { std::move(image), QPointF(pixels.x() / ratio, pixels.y() / ratio) };
    return m_shot;
}

// Draws the last exact bitmap where the picture now lies, then cuts it to the new outline. The old
// bitmap already carries its bar and border, so these are stretched along with it until the exact
// shot is made.
QImage CanvasLayerCache::resampledShot(const KeptShot& last, const CanvasPlacement& placement, const QPainterPath& mask,
    const QRect& pixels, double ratio)
{
    QImage image = transparentImage(pixels.size());
    if (image.isNull())
        return image;
    {
        QPainter painter(&image);
        painter.scale(ratio, ratio);
        painter.translate(-QPointF(pixels.topLeft()) / ratio);
        stretchedTo(last.shot, last.builtFor, toQt(placement.fullImageRect)).draw(painter);
    }
    // The painter's block has ended by now: an image must not be moved away or painted by a second
    // painter while the first is still active on it.
    return masked(std::move(image), mask, pixels, ratio);
}

std::optional<CanvasLayerCache::ChromeKey> CanvasLayerCache::updatedBar(const std::optional<WindowChrome>& chrome, double width)
{
    // m_bar stays as it was when there is no chrome, so whoever reads it must check the chrome
    // first, as shotInputsOf, shotPart and prepare do.
    if (!chrome)
        return std::nullopt;
    ChromeKey key { *chrome, width };
    if (m_chromeKey != key) {
        m_chromeKey = key;
        m_bar = WindowChrome::barImage(chrome->title, chrome->dark, width, 2);
        ++m_rebuilds.chrome;
    }
    return key;
}

CanvasLayerCache::ShotKey CanvasLayerCache::shotKeyOf(qint64 picture, const std::optional<ChromeKey>& chrome,
    const CanvasPlacement& placement, const QRectF& area, double ratio)
{
    QPainterPath mask = placement.screenClip ? *placement.screenClip
                                             : CanvasAids::roundedRect(toQt(placement.imageRect), placement.shotCornerRadius);
    // Only the part of the outline inside the visible area gets pixels, so a picture zoomed far in
    // costs no more than the view. An outline wholly outside gives an empty rectangle, and no
    // bitmap is made.
    const QRect pixels = coveringPixels(mask.boundingRect().intersected(area), ratio);
    return { picture, chrome, placement.fullImageRect, placement.imageRect, placement.barHeight, std::move(mask), pixels, ratio };
}

CanvasLayerCache::ShotInputs CanvasLayerCache::shotInputsOf(ShotKey key, bool withBar, bool provisional) const
{
    // The bar's cache key is included so that a shot prepared with an earlier bar image is not
    // taken for one with the present bar; 0 means no bar.
    return { std::move(key), withBar && m_bar ? m_bar->cacheKey() : 0, provisional };
}

bool CanvasLayerCache::firstIsProvisional(QSize picture, const CanvasPlacement& placement, double ratio)
{
    const Rect& full = placement.fullImageRect;
    const double sx = picture.width() / (full.width() * ratio), sy = picture.height() / (full.height() * ratio);
    // Only a large picture shrunk to less than half is worth an approximate first frame. 5120 by
    // 2880 across 1000 points at ratio 2 gives 2.56 and qualifies; across 1280 points it gives
    // exactly 2 and does not.
    return (sx > 2 || sy > 2) && isLarge(picture);
}

// Makes the pixels `part` of the shot: picture, title bar, border line, then the cut to the
// outline. Positions are computed from the whole target and never from the part, so a patch made
// alone meets the pixels around it without a seam. It uses only its arguments, which lets prepare
// run it on a pool thread.
QImage CanvasLayerCache::shotPart(const QImage& picture, const std::optional<WindowChrome>& chrome, const std::optional<QImage>& bar,
    const CanvasPlacement& placement, const QPainterPath& mask, const QRect& part, double ratio, bool provisional)
{
    const Rect& full = placement.fullImageRect;
    const QRectF target(full.minX() * ratio, full.minY() * ratio, full.width() * ratio, full.height() * ratio);
    if (!(target.width() > 0) || !(target.height() > 0))
        return {};
    const double sx = picture.width() / target.width(), sy = picture.height() / target.height();
    // A shrinking picture is averaged, pixel by pixel alike whether made whole or in part; a
    // growing one is resampled.
    const bool averaged = (sx > 1 || sy > 1) && !provisional;
    // Averaged onto whole pixels, so that the picture's edges stay sharp where the outline is straight.
    const QRectF whole(std::round(target.left()), std::round(target.top()), std::max(1.0, std::round(target.width())),
        std::max(1.0, std::round(target.height())));
    QImage content = averaged ? areaAveraged(picture, whole, part) : transparentImage(part.size());
    if (content.isNull())
        return {};
    {
        QPainter painter(&content);
        painter.translate(-part.topLeft());
        const QRectF shown = target.intersected(QRectF(part));
        if (!averaged && !shown.isEmpty()) {
            // Only the part of the picture that shows.
            const QRect source = QRectF((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                shown.width() * sx, shown.height() * sy)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            // The source was widened to whole picture pixels, so its place is worked out back from
            // them. With a picture enlarged twice from 0, sx is 0.5: a part starting at 101 needs
            // source 50.5, which becomes 50 and is drawn from 100. Drawing it at 101 would shift
            // the picture.
            const QRectF placed(target.left() + source.x() / sx, target.top() + source.y() / sy, source.width() / sx,
                source.height() / sy);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(placed, picture, source);
        }
        // From here on the painter takes view points, since bar and border are given in those; the
        // shift to the part's corner stays in pixels.
        painter.scale(ratio, ratio);
        const Rect& image = placement.imageRect;
        if (chrome && bar) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(image.minX(), image.minY(), image.width(), placement.barHeight), *bar);
        }
        if (chrome) {
            painter.setRenderHint(QPainter::Antialiasing);
            QColor line = chrome->dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
            line.setAlphaF(chrome->dark ? 0.18f : 0.16f);
            painter.setPen(QPen(line, 1));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the radius is half the one-point line smaller: with
            // a corner of 10 the path bends at 9.5 and the line's outer edge at 10.
            painter.drawPath(CanvasAids::roundedRect(CanvasAids::insideBorder(toQt(image), 1), placement.shotCornerRadius - 0.5));
        }
    }
    // The cut comes last so that it trims the picture, the bar and the border line along one and
    // the same edge.
    return masked(std::move(content), mask, part, ratio);
}

namespace {

// Many small parts cost more in painter set-up than the pixels between them.
constexpr int mostShownParts = 8;

// Where the pixels `changed` of a picture show in the view, in points.
std::vector<QRectF> shownRects(QSize picture, const QRegion& changed, const Rect& full)
{
    // View points per picture pixel, with a floor of one against an empty picture. A picture 1000
    // pixels wide over 500 points gives 0.5, so a change at x 40, 20 wide, shows 20 points in and
    // 10 wide.
    const double kx = full.width() / std::max(1, picture.width()), ky = full.height() / std::max(1, picture.height());
    std::vector<QRectF> shown;
    for (const QRect& r : changed.rectCount() > mostShownParts ? QRegion(changed.boundingRect()) : changed)
        shown.emplace_back(full.minX() + r.x() * kx, full.minY() + r.y() * ky, r.width() * kx, r.height() * ky);
    return shown;
}

// Needed again after the rectangles were widened and united: a region splits overlapping
// rectangles into bands, so it can hold more pieces than went in.
QRegion fewParts(const QRegion& region) { return region.rectCount() > mostShownParts ? QRegion(region.boundingRect()) : region; }

}

QRegion CanvasLayerCache::shownPixels(const QImage& picture, const QRegion& changed, const CanvasPlacement& placement, double ratio)
{
    QRegion shown;
    // A pixel more on each side: a resampled picture reads its neighbours.
    for (const QRectF& view : shownRects(picture.size(), changed, placement.fullImageRect))
        shown |= coveringPixels(view, ratio).adjusted(-1, -1, 1, 1);
    return fewParts(shown);
}

// The counterpart of shownPixels in whole view points, which needs no ratio. Rounding outwards and
// adding a point on each side covers the pixels shownPixels would redo.
QRegion CanvasLayerCache::shownArea(QSize picture, const QRegion& changed, const CanvasPlacement& placement)
{
    QRegion shown;
    for (const QRectF& view : shownRects(picture, changed, placement.fullImageRect))
        shown |= view.toAlignedRect().adjusted(-1, -1, 1, 1);
    return fewParts(shown);
}

void CanvasLayerCache::dropProvisionalShot()
{
    if (!m_shotProvisional)
        return;
    m_shotProvisional = false;
    // Without a key the next shot() call cannot return, stretch or patch the approximate bitmap,
    // nor take it as a source. As m_shotMade is already set, the new one is not treated as a first
    // frame either and comes out exact.
    m_shotKey.reset();
}

CanvasLayerCache::CanvasLayerLook CanvasLayerCache::CanvasLayerLook::of(const CanvasPlacement& placement, double ratio)
{
    return { toQt(placement.canvasRect), placement.canvasCornerRadius(), ratio };
}

// Needs only the values copied by of(), not the cache, so a layer can be stretched ahead of time
// and handed to canvasLayer as `shownBefore`. The position is left out because canvasLayer sets it
// at each call.
QImage CanvasLayerCache::CanvasLayerLook::shown(const QImage& layer) const
{
    const QPainterPath outline = CanvasAids::roundedRect(canvas, cornerRadius);
    return stretched(layer, canvas, &outline, ratio).image;
}

// `shownBefore` is used as it stands, without a check, so it must have been made from this very
// layer for the same placement and ratio. A missing or null layer clears its slot, so a layer that
// comes back later is made anew.
const CanvasLayerCache::Placed& CanvasLayerCache::canvasLayer(int index, const std::optional<QImage>& layer,
    const CanvasPlacement& placement, double ratio, const std::optional<QImage>& shownBefore)
{
    Placed& placed = m_layers[index];
    if (!layer || layer->isNull()) {
        m_layerKeys[index].reset();
        placed = {};
        return placed;
    }
    const QRectF canvas = toQt(placement.canvasRect);
    const DisplayKey key { layer->cacheKey(), devicePixels(canvas, ratio).size(), placement.canvasCornerRadius(), ratio };
    if (m_layerKeys[index] != key) {
        if (m_settling && m_layerKeys[index] && m_layerKeys[index]->picture == key.picture && m_layerKeys[index]->ratio == ratio) {
            // The stretched copy goes to its own slot, leaving the exact layer in m_layers as the
            // base for the next step, so stretches do not add up.
            m_layersShown[index] = stretchedTo(placed, m_layersBuiltFor[index], canvas);
            return m_layersShown[index];
        }
        m_layerKeys[index] = key;
        m_layersBuiltFor[index] = canvas;
        if (shownBefore && !shownBefore->isNull())
            placed = { *shownBefore, QPointF() };
        else
            placed = { CanvasLayerLook::of(placement, ratio).shown(*layer), QPointF() };
        ++m_rebuilds.canvasLayers;
    }
    // The canvas's position is not in the key, so it is set on hits too and a pan moves the layer
    // without remaking it.
    placed.origin = devicePixels(canvas, ratio).topLeft() / ratio;
    return placed;
}

// There is no key here: the caller decides through `stale`, which has to be true whenever the
// placement, the view, the ratio or anything paintGroup draws has changed. A null result is tried
// again at each call.
const CanvasLayerCache::Placed& CanvasLayerCache::tilted(bool stale, const CanvasPlacement& placement, QSize view, double ratio,
    const std::function<void(QPainter&)>& paintGroup)
{
    if (!stale && !m_tilt.isNull())
        return m_tilt;
    ++m_rebuilds.tilt;
    m_tilt = {};
    const QSize pixels(int(std::ceil(view.width() * ratio)), int(std::ceil(view.height() * ratio)));
    QImage group = transparentImage(pixels);
    QImage warped = transparentImage(pixels);
    if (group.isNull() || warped.isNull())
        return m_tilt;
    // With the ratio set, paintGroup can draw in view points. It is set back to 1 before the warp,
    // which works on raw pixels.
    group.setDevicePixelRatio(ratio);
    {
        QPainter painter(&group);
        paintGroup(painter);
    }
    group.setDevicePixelRatio(1);
    // Group pixels to view points, through the tilt, back to pixels.
    const Matrix3x3& p = placement.projection;
    // Scales the projection from points to pixels on both sides. At ratio 2 a shift of 10 points
    // becomes 20 pixels, and a perspective term of 0.001 per point becomes 0.0005 per pixel; the
    // other terms do not depend on the unit.
    const Matrix3x3 toDevice { p[0], p[1], p[2] * ratio, p[3], p[4], p[5] * ratio, p[6] / ratio, p[7] / ratio, p[8] };
    drawWarped(warped, group, toDevice, 0);
    warped.setDevicePixelRatio(ratio);
    m_tilt = { std::move(warped), QPointF() };
    return m_tilt;
}

// Starts jobs for what the next paint would otherwise have to make itself. Each is skipped if the
// cache already has the bitmap or a job with equal inputs is waiting. The inputs must be built
// just as the drawing calls build theirs, or the results would be made and then refused.
void CanvasLayerCache::prepare(const FrameStyle& style, const CanvasPlacement& placement, bool device, const ShotSource& source,
    double ratio)
{
    if (placement.backgroundOn) {
        const BackdropKey key = backdropKeyOf(style, placement);
        const BackdropInputs inputs { style, key.aspect, placement.canvasRect, placement.canvasCornerRadius(), ratio };
        if (m_backdropKey != key && !(m_preparedBackdrop && m_preparedBackdrop->inputs == inputs)) {
            m_preparedBackdrop.reset();
            // Does the same work as backdrop() with the same helpers, on copies of the inputs. The
            // opacity scan is done here too, sparing the drawing thread a pass over the pixels.
            m_preparedBackdrop.emplace(inputs, PoolJob<MadeBackdrop>::start([inputs] {
                MadeBackdrop made { backdropPicture(inputs.style, inputs.aspect) };
                made.opaque = made.picture && isOpaque(*made.picture);
                if (made.picture)
                    made.shown = backdropShown(*made.picture, toQt(inputs.canvas), inputs.radius, inputs.ratio);
                return made;
            }));
        }
        const auto [shadow, shadowKey] = canvasShadowOf(placement, ratio);
        // While settling, a shadow that will be stretched anyway is not prepared, as the size
        // would have changed again before the result was used.
        if (m_canvasShadowKey != shadowKey && !stretchesCanvasShadow(shadow)
            && !(m_preparedCanvasShadow && m_preparedCanvasShadow->inputs == shadowKey)) {
            m_preparedCanvasShadow.reset();
            m_preparedCanvasShadow.emplace(shadowKey,
                PoolJob<TintedShadow>::start([key = shadowKey] { return roundedShadow(key.size, key.radius, key.shadow); }));
        }
    }
    // A device frame's shadow is made with its look (prepareDevice).
    if (const Shadow shadow = shotShadowOf(style, placement, device, ratio); !device && shadow.color.alpha() != 0 && shadow.blur > 0) {
        const ShadowKey key = shotShadowKeyOf(placement, shadow, placement.imageRect, 0, ratio);
        // The last shadow can stand in for a card's only if a card cast it, that is, if no device
        // was recorded with it.
        if (m_shotShadowKey != key && !stretchesShotShadow(!m_shotShadowDevice)
            && !(m_preparedCardShadow && m_preparedCardShadow->inputs == key)) {
            m_preparedCardShadow.reset();
            m_preparedCardShadow.emplace(key, PoolJob<TintedShadow>::start([key] { return roundedShadow(key.size, key.radius, key.shadow); }));
        }
    }
    // Only the first shot bitmap, which a new window waits for: later ones follow an edit or a new
    // geometry, made in part or from the one shown.
    if (m_shotMade || source.picture.isNull())
        return;
    // The bar has to be made before the inputs are put together, since its cache key is one of
    // them. shot() then finds the same bar for the same chrome and accepts the prepared bitmap.
    const std::optional<ChromeKey> chrome = updatedBar(source.chrome, source.chromeWidth);
    const ShotKey key = shotKeyOf(source.picture.cacheKey(), chrome, placement, source.area, ratio);
    if (key.pixels.isEmpty())
        return;
    const ShotInputs inputs = shotInputsOf(key, chrome.has_value(), firstIsProvisional(source.picture.size(), placement, ratio));
    if (m_preparedShot && m_preparedShot->inputs == inputs)
        return;
    m_preparedShot.reset();
    // Qt caches a path's forms unguarded as a painter first fills it: the pool's painter cuts to a
    // copy of its own.
    m_preparedShot.emplace(inputs,
        PoolJob<QImage>::start([source, bar = chrome ? m_bar : std::nullopt, placement, mask = ownCopy(key.mask), pixels = key.pixels,
                                   provisional = inputs.provisional, ratio] {
            return shotPart(source.picture, source.chrome, bar, placement, mask, pixels, ratio, provisional);
        }));
}

}
