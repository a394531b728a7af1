// Image layers, redactions, and the offscreen layers shadows and opacity are made in.
#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "render/ImageHelpers.h"
#include "render/ImageLayerStore.h"
#include "render/MarkPainter.h"
#include "render/MarkPainterPasses.h"
#include "render/Pixellate.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda::AnnotationRenderer::detail {

QRectF Canvas::pixelRect(const Rect& unit) const { return toQt(AnnotationRenderer::pixelRect(unit, bounds())); }

double strokeWidth(const Annotation& mark, double scale) { return AnnotationRenderer::strokeWidth(mark.weight) * scale; }

void rotateAbout(QPainter& painter, QPointF centre, double degrees)
{
    if (degrees == 0 || !std::isfinite(degrees))
        return;
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-centre);
}

QColor withAlpha(const Color& color, double alpha)
{
    QColor c = toQt(color);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

namespace {

// The device pixels wholly inside `opaque` (the painter's coordinates) that a layer drawn at full
// opacity over what is there replaces, less a pixel of margin; none when the painter blends or
// turns.
QRect replacedPixels(const QPainter& painter, const QRectF& opaque, double opacity)
{
    if (opaque.isEmpty() || painter.opacity() * opacity < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.transform().type() > QTransform::TxTranslate)
        return {};
    const QRectF r = painter.transform().mapRect(opaque);
    const int left = int(std::ceil(r.left())) + 1, top = int(std::ceil(r.top())) + 1;
    const int right = int(std::floor(r.right())) - 1, bottom = int(std::floor(r.bottom())) - 1;
    return right > left && bottom > top ? QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) : QRect();
}

}

void paintLayer(QPainter& target, const QRectF& userBounds, const std::optional<Shadow>& shadow, double opacity,
    const std::function<void(QPainter&)>& paint, const QRectF& opaque)
{
    const QPaintDevice* device = target.device();
    if (!device || opacity <= 0)
        return;
    // Content beyond the device can still cast a shadow onto it, so the layer may reach that far.
    const int reach = shadow ? int(std::ceil(1.5 * shadow->blur + std::hypot(shadow->offset.x, shadow->offset.y))) + 2 : 0;
    const QRect deviceBounds = QRect(0, 0, device->width(), device->height()).adjusted(-reach, -reach, reach, reach);
    const QRect area = target.transform().mapRect(userBounds).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(deviceBounds);
    if (area.isEmpty())
        return;
    QImage layer = newBitmap(area.size());
    if (layer.isNull())
        return;
    {
        QPainter p(&layer);
        p.setRenderHints(target.renderHints());
        p.setTransform(target.transform() * QTransform::fromTranslate(-area.x(), -area.y()));
        paint(p);
    }
    const QRect replaced = shadow ? replacedPixels(target, opaque, opacity) : QRect();
    target.save();
    target.resetTransform();
    target.setOpacity(target.opacity() * std::min(opacity, 1.0));
    if (shadow)
        drawShadow(target, layer, area.topLeft(), *shadow, replaced);
    target.drawImage(area.topLeft(), layer);
    target.restore();
}

namespace {

void drawImageLayer(const Annotation& mark, const Canvas& canvas, QPainter& painter)
{
    const QRectF r = canvas.pixelRect(mark.frame);
    if (!mark.imageID || r.width() < 1 || r.height() < 1)
        return;
    ImageLayerStore& store = ImageLayerStore::shared();
    const std::optional<QImage> picture = store.image(*mark.imageID);
    if (!picture || picture->isNull())
        return;
    const ImageLayerStyle style = mark.imageStyle.value_or(ImageLayerStyle {});
    const QImage framed = store.framedImage(*picture, *mark.imageID, style.device, style.statusBar);
    const double s = canvas.scale;
    const double radius = style.device ? 0 : std::min({ style.cornerRadius * s, r.width() / 2, r.height() / 2 });
    const QColor border = toQt(mark.displayColor());
    const bool drawsBorder = !style.device && style.border;

    painter.save();
    rotateAbout(painter, r.center(), mark.effectiveRotation());
    std::optional<Shadow> shadow;
    if (style.shadow)
        shadow = Shadow { QColor(0, 0, 0, 77), { 0, 4 * s }, 16 * s };
    // The shadow is cast by the clipped picture alone; the border gets the opacity but no shadow,
    // so the picture is a layer inside the layer that is faded.
    const auto picturePart = [&](QPainter& p) {
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(r, framed);
    };
    const auto borderPart = [&](QPainter& p) {
        if (!drawsBorder)
            return;
        const double inset = 1.5 * s;
        const double inner = std::max(0.0, radius - inset);
        p.setPen(QPen(border, 3 * s));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), inner, inner);
    };
    const double opacity = std::clamp(style.opacity, 0.0, 1.0);
    if (opacity >= 1) {
        paintLayer(painter, r, shadow, 1, picturePart);
        borderPart(painter);
    } else {
        // The faded layer holds the shadow too: 1.5 blur radii and the offset beyond the picture.
        const double pad = shadow ? 28 * s + 2 : 2;
        paintLayer(painter, r.adjusted(-pad, -pad, pad, pad), std::nullopt, opacity,
            [&](QPainter& p) {
                paintLayer(p, r, shadow, 1, picturePart);
                borderPart(p);
            });
    }
    painter.restore();
}

}

void drawImageLayers(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::image)
            drawImageLayer(mark, canvas, painter);
}

void drawRedactions(const std::vector<Annotation>& marks, const QImage& image, const std::optional<QImage>& pixelated,
    const Canvas& canvas, QPainter& painter)
{
    const bool supplied = pixelated && !pixelated->isNull();
    const int block = pixellationBlock(canvas.scale);
    for (const Annotation& mark : marks) {
        if (mark.kind != AnnotationKind::redact)
            continue;
        const QRect r = canvas.pixelRect(mark.frame).toAlignedRect().intersected(image.rect());
        if (r.isEmpty())
            continue;
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        // The redaction replaces what lies under it rather than blending over it, so no
        // translucent block can let the covered pixels through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (supplied && pixelated->size() == image.size()) {
            painter.drawImage(r, *pixelated, r);
        } else if (supplied) {
            painter.drawImage(QRectF(canvas.bounds().minX(), 0, canvas.width, canvas.height), *pixelated);
        } else {
            // Only the blocks under the rectangle are needed; they are those of the whole grid.
            QRect covered;
            if (const std::optional<QImage> blocks = regionPixellation()(image, block, r, &covered))
                painter.drawImage(covered.topLeft(), *blocks);
            else
                painter.fillRect(r, opaqueMeanColor(image, r));
        }
        painter.restore();
    }
}

}
