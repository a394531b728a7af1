#include "editorwindow/CanvasLayerCache.h"

#include "editorwindow/CanvasAids.h"
#include "model/QtConversions.h"
#include "render/Background.h"
#include "render/TiltWarp.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr int backdropWidth = 800;
// Pictures this large (a 5K screen) are shown resampled in a window's first frame.
constexpr qint64 provisionalPixels = 8'000'000;

// Device pixels of a rectangle in view points, its origin rounded and its size rounded, so that a
// bitmap of that size drawn at the rounded origin lands 1:1 on the device.
QRect devicePixels(const QRectF& view, double ratio)
{
    const int x = int(std::lround(view.x() * ratio)), y = int(std::lround(view.y() * ratio));
    return { x, y, std::max(1, int(std::lround(view.width() * ratio))), std::max(1, int(std::lround(view.height() * ratio))) };
}

// Device pixels covering a rectangle in view points entirely.
QRect coveringPixels(const QRectF& view, double ratio)
{
    const int x0 = int(std::floor(view.left() * ratio)), y0 = int(std::floor(view.top() * ratio));
    const int x1 = int(std::ceil(view.right() * ratio)), y1 = int(std::ceil(view.bottom() * ratio));
    return { x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0) };
}

QImage transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

// `content` (device pixels of `pixels`) cut to the antialiased outline `mask` (view points): the
// outline filled with the content as its brush.
QImage masked(const QImage& content, const QPainterPath& mask, const QRect& pixels, double ratio)
{
    QImage result = transparentImage(content.size());
    if (result.isNull())
        return content;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QTransform toPixels;
    toPixels.translate(-pixels.x(), -pixels.y());
    toPixels.scale(ratio, ratio);
    painter.fillPath(toPixels.map(mask), QBrush(content));
    return result;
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
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (mask)
        image = masked(image, *mask, pixels, ratio);
    image.setDevicePixelRatio(ratio);
    return { std::move(image), QPointF(pixels.x() / ratio, pixels.y() / ratio) };
}

Shadow shotShadowOf(const FrameStyle& style, const CanvasPlacement& placement, bool device, double ratio)
{
    const double p = std::min(style.shadowAmount, 100.0) / 100;
    const double k = placement.zoomScale * placement.uiScale;
    if (style.backgroundOn && style.shadowOn && style.shadowAmount > 0) {
        QColor colour(0, 0, 0);
        colour.setAlphaF(float(0.3 * p + 0.08));
        return { colour, Point { 0, k * (14 * p + 4) * ratio }, k * (40 * p + 10) / 2 * ratio };
    }
    if (device || style.backgroundOn)
        return { QColor(0, 0, 0, 0), {}, 0 };
    QColor colour(0, 0, 0);
    colour.setAlphaF(0.18f);
    return { colour, Point { 0, 2 * ratio }, 8 * ratio };
}

// `stretch` scales a shadow made for another size of its caster.
void drawTinted(QPainter& painter, const TintedShadow& shadow, QPointF viewOrigin, double ratio, QSizeF stretch = { 1, 1 })
{
    if (shadow.image.isNull())
        return;
    painter.save();
    painter.translate(viewOrigin);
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
    if (!size) {
        painter.drawImage(origin, image);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(origin, *size), image);
    painter.restore();
}

CanvasLayerCache::Placed CanvasLayerCache::stretchedTo(const Placed& placed, const QRectF& built, const QRectF& now)
{
    if (placed.isNull() || built.isEmpty())
        return placed;
    const double sx = now.width() / built.width(), sy = now.height() / built.height();
    const QPointF offset = placed.origin - built.topLeft();
    const QSizeF size = placed.image.deviceIndependentSize();
    return { placed.image, now.topLeft() + QPointF(offset.x() * sx, offset.y() * sy), QSizeF(size.width() * sx, size.height() * sy) };
}

bool operator==(const CanvasLayerCache::BackdropKey& a, const CanvasLayerCache::BackdropKey& b)
{
    const FrameStyle &s = a.style, &t = b.style;
    return s.kind == t.kind && s.colorIndex == t.colorIndex && s.gradientIndex == t.gradientIndex && s.imageIndex == t.imageIndex
        && s.customColor == t.customColor && s.customGradient == t.customGradient && s.customImagePath == t.customImagePath
        && std::fabs(a.aspect - b.aspect) < 0.01;
}

const CanvasLayerCache::Placed& CanvasLayerCache::backdrop(const FrameStyle& style, const CanvasPlacement& placement, double ratio)
{
    const Rect& canvas = placement.canvasRect;
    const BackdropKey key { style, canvas.height() / std::max(1.0, canvas.width()) };
    if (m_backdropKey != key) {
        m_backdropKey = key;
        m_backdropPicture = backgroundImage(style, backdropWidth, std::max(backdropWidth * key.aspect, 1.0));
        m_backdropDisplayKey.reset();
        ++m_rebuilds.backdrop;
    }
    if (!m_backdropPicture) {
        m_backdrop = {};
        return m_backdrop;
    }
    const DisplayKey display { m_backdropPicture->cacheKey(), devicePixels(toQt(canvas), ratio).size(),
        placement.canvasCornerRadius(), ratio };
    if (m_backdropDisplayKey != display) {
        if (m_settling && m_backdropDisplayKey && m_backdropDisplayKey->picture == display.picture && m_backdropDisplayKey->ratio == ratio) {
            m_shown = stretchedTo(m_backdrop, m_backdropBuiltFor, toQt(canvas));
            return m_shown;
        }
        m_backdropDisplayKey = display;
        m_backdropBuiltFor = toQt(canvas);
        const QPainterPath outline = CanvasAids::roundedRect(toQt(canvas), placement.canvasCornerRadius());
        m_backdrop = stretched(*m_backdropPicture, toQt(canvas), &outline, ratio);
        ++m_rebuilds.backdropDisplay;
    }
    return m_backdrop;
}

void CanvasLayerCache::drawCanvasShadow(QPainter& painter, const CanvasPlacement& placement, double ratio)
{
    QColor colour = QColor::fromRgbF(0.16f, 0.16f, 0.31f);
    colour.setAlphaF(0.14f);
    const Shadow shadow { colour, Point { 0, 8 * ratio }, 15 * ratio };
    const QSizeF size = toQt(placement.canvasRect.size) * ratio;
    const ShadowKey key { size, placement.canvasCornerRadius() * ratio, shadow, 0 };
    if (m_canvasShadowKey != key) {
        if (m_settling && m_canvasShadowKey && m_canvasShadowKey->shadow == shadow && !m_canvasShadowKey->size.isEmpty()) {
            const QSizeF built = m_canvasShadowKey->size;
            drawTinted(painter, m_canvasShadow, toQt(placement.canvasRect.origin), ratio,
                { size.width() / built.width(), size.height() / built.height() });
            return;
        }
        m_canvasShadowKey = key;
        m_canvasShadow = tinted(roundedRectShadowMask(QRectF(QPointF(), size), key.radius, shadow), colour);
        ++m_rebuilds.canvasShadow;
    }
    drawTinted(painter, m_canvasShadow, toQt(placement.canvasRect.origin), ratio);
}

void CanvasLayerCache::drawShotShadow(QPainter& painter, const FrameStyle& style, const CanvasPlacement& placement,
    const std::optional<DeviceFrame>& device, Size deviceShotSize, double ratio)
{
    const Shadow shadow = shotShadowOf(style, placement, device.has_value(), ratio);
    if (shadow.color.alpha() == 0 || !(shadow.blur > 0))
        return;
    const Rect& caster = device ? placement.shotRect : placement.imageRect;
    const QSizeF size = toQt(caster.size) * ratio;
    const Placed* body = device ? &deviceBody(*device, deviceShotSize, placement, ratio) : nullptr;
    const ShadowKey key { size, placement.shotCornerRadius * ratio, shadow, body ? body->image.cacheKey() : 0 };
    if (m_shotShadowKey != key) {
        if (m_settling && m_shotShadowKey && !m_shotShadowCaster.isEmpty()) {
            const QPointF origin = body ? devicePixels(toQt(placement.shotRect), ratio).topLeft() / ratio : toQt(caster.origin);
            drawTinted(painter, m_shotShadow, origin, ratio,
                { caster.width() / m_shotShadowCaster.width(), caster.height() / m_shotShadowCaster.height() });
            return;
        }
        m_shotShadowKey = key;
        m_shotShadowCaster = toQt(caster.size);
        ShadowMask mask;
        if (body && !body->isNull())
            mask = shadowMask(body->image, QRect(QPoint(), body->image.size()), shadow);
        else if (!body)
            mask = roundedRectShadowMask(QRectF(QPointF(), size), key.radius, shadow);
        m_shotShadow = tinted(mask, shadow.color);
        ++m_rebuilds.shotShadow;
    }
    drawTinted(painter, m_shotShadow, body ? body->origin : toQt(caster.origin), ratio);
}

const CanvasLayerCache::Placed& CanvasLayerCache::deviceBody(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio)
{
    const DeviceKey key { device, shotSize };
    if (m_deviceKey != key) {
        m_deviceKey = key;
        m_bodyPicture = device.bodyImage(shotSize, 2);
        m_topPicture = device.topImage(shotSize, 2);
        m_bodyKey.reset();
        m_topKey.reset();
        ++m_rebuilds.device;
    }
    const DisplayKey display { m_bodyPicture ? m_bodyPicture->cacheKey() : 0, devicePixels(toQt(placement.shotRect), ratio).size(), 0, ratio };
    if (m_bodyKey != display) {
        if (m_settling && m_bodyKey && m_bodyKey->picture == display.picture && m_bodyKey->ratio == ratio) {
            m_bodyShown = stretchedTo(m_body, m_bodyBuiltFor, toQt(placement.shotRect));
            return m_bodyShown;
        }
        m_bodyKey = display;
        m_body = m_bodyPicture ? stretched(*m_bodyPicture, toQt(placement.shotRect), nullptr, ratio) : Placed {};
    }
    m_body.origin = devicePixels(toQt(placement.shotRect), ratio).topLeft() / ratio;
    m_bodyBuiltFor = QRectF(m_body.origin, m_body.image.deviceIndependentSize());
    return m_body;
}

const CanvasLayerCache::Placed& CanvasLayerCache::deviceTop(const DeviceFrame& device, Size shotSize,
    const CanvasPlacement& placement, double ratio)
{
    deviceBody(device, shotSize, placement, ratio);
    const DisplayKey display { m_topPicture ? m_topPicture->cacheKey() : 0, devicePixels(toQt(placement.shotRect), ratio).size(), 0, ratio };
    if (m_topKey != display) {
        if (m_settling && m_topKey && m_topKey->picture == display.picture && m_topKey->ratio == ratio) {
            m_topShown = stretchedTo(m_top, m_topBuiltFor, toQt(placement.shotRect));
            return m_topShown;
        }
        m_topKey = display;
        m_top = m_topPicture ? stretched(*m_topPicture, toQt(placement.shotRect), nullptr, ratio) : Placed {};
    }
    m_top.origin = devicePixels(toQt(placement.shotRect), ratio).topLeft() / ratio;
    m_topBuiltFor = QRectF(m_top.origin, m_top.image.deviceIndependentSize());
    return m_top;
}

const CanvasLayerCache::Placed& CanvasLayerCache::shot(const QImage& picture, const std::optional<WindowChrome>& chrome,
    double chromeWidth, const CanvasPlacement& placement, const QRectF& area, double ratio)
{
    std::optional<ChromeKey> chromeKey;
    if (chrome) {
        chromeKey = ChromeKey { *chrome, chromeWidth };
        if (m_chromeKey != chromeKey) {
            m_chromeKey = chromeKey;
            m_bar = WindowChrome::barImage(chrome->title, chrome->dark, chromeWidth, 2);
            ++m_rebuilds.chrome;
        }
    }
    const QPainterPath mask = placement.screenClip
        ? *placement.screenClip
        : CanvasAids::roundedRect(toQt(placement.imageRect), placement.shotCornerRadius);
    const QRect pixels = coveringPixels(mask.boundingRect().intersected(area), ratio);
    const ShotKey key { picture.cacheKey(), chromeKey, placement.fullImageRect, placement.imageRect, placement.barHeight, mask, pixels, ratio };
    if (m_shotKey == key)
        return m_shot;
    if (m_settling && m_shotKey && m_shotKey->picture == key.picture && m_shotKey->chrome == key.chrome && m_shotKey->ratio == ratio
        && !m_shot.isNull()) {
        m_shotShown = stretchedTo(m_shot, m_shotBuiltFor, toQt(placement.fullImageRect));
        return m_shotShown;
    }
    const bool first = !m_shotKey;
    m_shotKey = key;
    m_shotBuiltFor = toQt(placement.fullImageRect);
    m_shotProvisional = false;
    ++m_rebuilds.shot;
    m_shot = {};
    if (pixels.isEmpty() || picture.isNull())
        return m_shot;
    QImage content = transparentImage(pixels.size());
    if (content.isNull())
        return m_shot;
    {
        QPainter painter(&content);
        painter.translate(-pixels.topLeft());
        const Rect& full = placement.fullImageRect;
        const QRectF target(full.minX() * ratio, full.minY() * ratio, full.width() * ratio, full.height() * ratio);
        // Only the part of the picture that shows, area-averaged when it shrinks.
        const QRectF shown = target.intersected(QRectF(pixels));
        if (!shown.isEmpty() && target.width() > 0 && target.height() > 0) {
            const double sx = picture.width() / target.width(), sy = picture.height() / target.height();
            const QRect source = QRectF((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                shown.width() * sx, shown.height() * sy)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            const QRectF placed(target.left() + source.x() / sx, target.top() + source.y() / sy, source.width() / sx,
                source.height() / sy);
            // Area-averaging a large picture costs several times a resampled draw: the first
            // frame of a window is drawn resampled and made exact a moment later.
            m_shotProvisional = first && (sx > 2 || sy > 2) && qint64(picture.width()) * picture.height() >= provisionalPixels;
            if ((sx > 1 || sy > 1) && !m_shotProvisional) {
                // The whole picture is scaled as it is: a copy of a 5K picture alone costs milliseconds.
                const QImage whole = source == picture.rect() ? picture : picture.copy(source);
                const QImage part = whole.scaled(
                    std::max(1, int(std::lround(placed.width()))), std::max(1, int(std::lround(placed.height()))),
                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                painter.drawImage(placed.topLeft(), part);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(placed, picture, source);
            }
        }
        painter.scale(ratio, ratio);
        const Rect& image = placement.imageRect;
        if (chrome && m_bar) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(image.minX(), image.minY(), image.width(), placement.barHeight), *m_bar);
        }
        if (chrome) {
            painter.setRenderHint(QPainter::Antialiasing);
            QColor line = chrome->dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
            line.setAlphaF(chrome->dark ? 0.18f : 0.16f);
            painter.setPen(QPen(line, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(CanvasAids::roundedRect(CanvasAids::insideBorder(toQt(image), 1), placement.shotCornerRadius - 0.5));
        }
    }
    QImage image = masked(content, mask, pixels, ratio);
    image.setDevicePixelRatio(ratio);
    m_shot = { std::move(image), QPointF(pixels.x() / ratio, pixels.y() / ratio) };
    return m_shot;
}

void CanvasLayerCache::dropProvisionalShot()
{
    if (!m_shotProvisional)
        return;
    m_shotProvisional = false;
    m_shotKey.reset();
}

const CanvasLayerCache::Placed& CanvasLayerCache::canvasLayer(int index, const std::optional<QImage>& layer,
    const CanvasPlacement& placement, double ratio)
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
            m_layersShown[index] = stretchedTo(placed, m_layersBuiltFor[index], canvas);
            return m_layersShown[index];
        }
        m_layerKeys[index] = key;
        m_layersBuiltFor[index] = canvas;
        const QPainterPath outline = CanvasAids::roundedRect(canvas, placement.canvasCornerRadius());
        placed = stretched(*layer, canvas, &outline, ratio);
        ++m_rebuilds.canvasLayers;
    }
    placed.origin = devicePixels(canvas, ratio).topLeft() / ratio;
    return placed;
}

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
    group.setDevicePixelRatio(ratio);
    {
        QPainter painter(&group);
        paintGroup(painter);
    }
    group.setDevicePixelRatio(1);
    // Group pixels to view points, through the tilt, back to pixels.
    const Matrix3x3& p = placement.projection;
    const Matrix3x3 toDevice { p[0], p[1], p[2] * ratio, p[3], p[4], p[5] * ratio, p[6] / ratio, p[7] / ratio, p[8] };
    drawWarped(warped, group, toDevice, 0);
    warped.setDevicePixelRatio(ratio);
    m_tilt = { std::move(warped), QPointF() };
    return m_tilt;
}

}
