#include "render/AnnotationRenderer.h"

#include "model/CanvasLayout.h"
#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "render/Background.h"
#include "render/ParallelBands.h"
#include "render/ShotShadow.h"
#include "render/TiltWarp.h"
#include "render/WindowCornerFill.h"

#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

namespace {

// QPainter's raster engine works in 16-bit device coordinates.
constexpr double largestSide = 32767;

QImage standard(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Rect bounds(const QImage& image) { return { 0, 0, double(image.width()), double(image.height()) }; }

// Qt's clip paths are not antialiased, so rounded corners are cut afterwards instead: in each
// corner square, what lies outside the rounded rectangle is erased with antialiased coverage.
void cutCorners(QImage& image, const QRectF& rect, double radius)
{
    if (!(radius > 0) || image.isNull())
        return;
    const double side = std::ceil(radius) + 1;
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(rect.adjusted(-1, -1, 1, 1));
    outside.addRoundedRect(rect, radius, radius);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    for (const QPointF corner : { rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight() }) {
        const double x = corner.x() == rect.left() ? rect.left() - 1 : rect.right() - side;
        const double y = corner.y() == rect.top() ? rect.top() - 1 : rect.bottom() - side;
        painter.setClipRect(QRectF(x, y, side + 1, side + 1));
        painter.fillPath(outside, Qt::black);
    }
}

// Draws the picture (the size of `target`) into the integral rectangle with rounded corners: the
// body is copied straight through a rectangular clip, and only the corner squares are filled
// through an antialiased path.
void drawRounded(QPainter& painter, const QImage& picture, const QRect& target, double radius, bool opaque)
{
    painter.save();
    if (opaque) // a straight copy, no blending
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!(radius > 0)) {
        painter.drawImage(target.topLeft(), picture);
        painter.restore();
        return;
    }
    const int side = int(std::ceil(radius));
    const std::array<QRect, 4> corners { QRect(target.left(), target.top(), side, side),
        QRect(target.right() + 1 - side, target.top(), side, side), QRect(target.left(), target.bottom() + 1 - side, side, side),
        QRect(target.right() + 1 - side, target.bottom() + 1 - side, side, side) };
    QRegion body(target);
    for (const QRect& corner : corners)
        body -= corner;
    painter.setClipRegion(body, Qt::IntersectClip);
    painter.drawImage(target.topLeft(), picture);
    painter.restore();

    QPainterPath outline;
    outline.addRoundedRect(QRectF(target), radius, radius);
    QBrush brush(picture);
    brush.setTransform(QTransform::fromTranslate(target.left(), target.top()));
    for (const QRect& corner : corners) {
        painter.save();
        painter.setClipRect(corner, Qt::IntersectClip);
        painter.fillPath(outline, brush);
        painter.restore();
    }
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    std::atomic<bool> opaque = true;
    const int width = image.width();
    forEachChunk(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            std::uint32_t all = 0xFFFFFFFFu;
            for (int x = 0; x < width; ++x)
                all &= row[x];
            if ((all >> 24) != 0xFF)
                opaque = false;
        }
    });
    return opaque;
}

// What an opaque flat shot will cover entirely: its rectangle less the rows and columns of its
// rounded corners. Nothing under it need be drawn. Two rectangles: across and down.
std::array<QRect, 2> coveredByShot(const QRect& shot, double radius)
{
    const int inset = int(std::ceil(radius));
    return { shot.adjusted(0, inset, 0, -inset), shot.adjusted(inset, 0, -inset, 0) };
}

// The largest upright rectangle that a tilted opaque shot surely covers: the rectangle between the
// innermost of the mapped corners of its straight part (inside a convex card), less a pixel of edge.
QRect coveredByTiltedShot(const Matrix3x3& tilt, const QRect& shot, double radius)
{
    const QRectF inner = QRectF(shot).adjusted(radius, radius, -radius, -radius);
    if (inner.isEmpty())
        return {};
    const Point tl = projectPoint(tilt, inner.left(), inner.top()), tr = projectPoint(tilt, inner.right(), inner.top());
    const Point bl = projectPoint(tilt, inner.left(), inner.bottom()), br = projectPoint(tilt, inner.right(), inner.bottom());
    const int left = int(std::ceil(std::max(tl.x, bl.x))) + 1, right = int(std::floor(std::min(tr.x, br.x))) - 1;
    const int top = int(std::ceil(std::max(tl.y, tr.y))) + 1, bottom = int(std::floor(std::min(bl.y, br.y))) - 1;
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The picture at the size it is drawn on the canvas, smoothly resampled when that differs.
QImage atSize(const QImage& picture, QSize size)
{
    if (picture.size() == size || size.isEmpty())
        return picture;
    QImage resized = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return resized.isNull() ? picture : standard(resized);
}

// The drop shadow of the style for a decoration scale k, or none when the style has no shadow.
std::optional<Shadow> styleShadow(const FrameStyle& style, double k, double s)
{
    if (!style.shadowOn || !(style.shadowAmount > 0))
        return std::nullopt;
    const double p = std::min(style.shadowAmount, 100.0) / 100;
    Shadow shadow;
    shadow.color = QColor::fromRgbF(0, 0, 0, float(0.3 * p + 0.08));
    shadow.offset = { 0, (14 * p + 4) * k * s }; // downwards on the canvas
    shadow.blur = (40 * p + 10) * k * s;
    return shadow;
}

// The canvas around a prepared shot or device picture: its bitmap, where the shot goes (pixels,
// top-left origin) and the layout's scales.
struct Canvas {
    QImage bitmap;
    QRect shot;
    double shotScale = 1;
    double uiScale = 1;
};

std::optional<Canvas> makeCanvas(const QImage& picture, const OutputRecipe& recipe, double s)
{
    const CanvasLayout layout = canvasLayout(recipe.style, recipe.screen, { picture.width() / s, picture.height() / s });
    const double width = std::round(layout.canvas.width * s);
    const double height = std::round(layout.canvas.height * s);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > largestSide || height > largestSide)
        return std::nullopt;
    const Rect& r = layout.shot;
    const double x = std::round((r.minX() + recipe.offset.width) * s);
    const double y = std::round((r.minY() + recipe.offset.height) * s);
    const double w = std::round(r.width() * s);
    const double h = std::round(r.height() * s);
    if (!(std::fabs(x) < largestSide && std::fabs(y) < largestSide && w >= 1 && h >= 1 && w <= largestSide && h <= largestSide))
        return std::nullopt;
    // Each branch clears what it does not cover before drawing, so the memory of a bitmap released
    // a moment ago will do.
    QImage bitmap = bitmapToOverwrite(QSize(int(width), int(height)));
    if (bitmap.isNull())
        return std::nullopt;
    return Canvas { std::move(bitmap), QRect(int(x), int(y), int(w), int(h)), layout.shotScale, layout.uiScale };
}

// Makes what the painter may draw on transparent: a backdrop need not cover every pixel.
void clear(QPainter& painter, double width, double height)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, width, height), Qt::transparent);
    painter.restore();
}

double canvasCornerRadius(const OutputRecipe& recipe, const Canvas& canvas, double s)
{
    if (!recipe.transparentCorners)
        return 0;
    return std::min({ 14 * canvas.uiScale * s, canvas.bitmap.width() / 2.0, canvas.bitmap.height() / 2.0 });
}

Rect toRect(const QRect& r) { return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) }; }

// Steps 6 on without a device: the shot on its canvas with backdrop, shadow and tilt.
QImage renderOnCanvas(const QImage& image, const OutputRecipe& recipe, double s)
{
    const double cornerPoints = recipe.windowCorners ? recipe.windowRadius : WindowChrome::windowCornerRadius;
    std::optional<Canvas> made = makeCanvas(image, recipe, s);
    if (!made)
        return image;
    Canvas& canvas = *made;
    const QRect& R = canvas.shot;
    const double W = canvas.bitmap.width(), H = canvas.bitmap.height();
    const double r = std::max(0.0, std::min({ cornerPoints * canvas.shotScale * s, R.width() / 2.0, R.height() / 2.0 }));
    const Matrix3x3 tilt = recipe.mockup.transform(toRect(R));
    const QImage shot = atSize(image, R.size());

    const std::optional<Shadow> shadow = styleShadow(recipe.style, canvas.uiScale, s);
    QPainterPath caster;
    ShadowMask shadowMaskOfShot;
    if (shadow) {
        caster = windowShapePath(tilt, toRect(R), r);
        shadowMaskOfShot = shadowMask(caster, *shadow);
    }
    const bool tilted = recipe.mockup.on;
    // Under an opaque shot nothing shows: backdrop, shadow and card are drawn only around it. (The
    // tilted card's rectangle also lies under the flat shot, which stands in when the warp fails.)
    std::array<QRect, 2> covered {};
    const bool opaque = isOpaque(shot);
    if (opaque)
        covered = tilted ? std::array<QRect, 2> { coveredByTiltedShot(tilt, R, r) & coveredByShot(R, r)[0], QRect() }
                         : coveredByShot(R, r);
    const QRegion visible = QRegion(0, 0, int(W), int(H)) - QRegion(covered[0]) - QRegion(covered[1]);
    const TintedShadow tintedShadow = shadow ? tinted(shadowMaskOfShot, shadow->color) : TintedShadow {};
    paintInBands(canvas.bitmap, [&](QPainter& painter) {
        painter.setClipRegion(visible);
        clear(painter, W, H);
        drawBackground(recipe.style, painter, { 0, 0, W, H });
        tintedShadow.draw(painter);
        if (shadow)
            painter.fillPath(ownCopy(caster), Qt::white); // the card under the shot that casts the shadow
        painter.setClipping(false);
        if (!tilted)
            drawRounded(painter, shot, R, r, opaque);
    });
    if (tilted && !drawWarped(canvas.bitmap, shot, sourceToTilted(fromQt(QSizeF(shot.size())), toRect(R), tilt), r))
        paintInBands(canvas.bitmap, R.top(), R.bottom() + 1, [&](QPainter& painter) { drawRounded(painter, shot, R, r, opaque); });
    cutCorners(canvas.bitmap, QRectF(0, 0, W, H), canvasCornerRadius(recipe, canvas, s));
    return canvas.bitmap;
}

// The device branch: the device picture on its canvas. The device draws its own outline, so the
// shot has no rounded corners and no white card; the shadow follows what is drawn.
QImage renderDevice(const QImage& image, const OutputRecipe& recipe, double s)
{
    const QImage device = standard(recipe.device->render(image));
    if (!recipe.style.backgroundOn)
        return device;
    std::optional<Canvas> made = makeCanvas(device, recipe, s);
    if (!made)
        return device;
    Canvas& canvas = *made;
    const QRect& R = canvas.shot;
    const double W = canvas.bitmap.width(), H = canvas.bitmap.height();
    const QImage picture = atSize(device, R.size());

    std::optional<QImage> tiltedPicture;
    if (recipe.mockup.on) {
        QImage layer = newBitmap(canvas.bitmap.size());
        const Matrix3x3 map = sourceToTilted(fromQt(QSizeF(picture.size())), toRect(R), recipe.mockup.transform(toRect(R)));
        if (!layer.isNull() && drawWarped(layer, picture, map, 0))
            tiltedPicture = std::move(layer);
    }
    const std::optional<Shadow> shadow = styleShadow(recipe.style, canvas.uiScale, s);
    ShadowMask shadowMaskOfDevice;
    if (shadow)
        shadowMaskOfDevice = tiltedPicture ? shadowMask(*tiltedPicture, QRect(0, 0, int(W), int(H)), *shadow)
                                           : shadowMask(picture, R, *shadow);
    const TintedShadow tintedShadow = shadow ? tinted(shadowMaskOfDevice, shadow->color) : TintedShadow {};
    paintInBands(canvas.bitmap, [&](QPainter& painter) {
        clear(painter, W, H);
        drawBackground(recipe.style, painter, { 0, 0, W, H });
        tintedShadow.draw(painter);
        if (tiltedPicture)
            painter.drawImage(0, 0, *tiltedPicture);
        else
            painter.drawImage(R.topLeft(), picture);
    });
    cutCorners(canvas.bitmap, QRectF(0, 0, W, H), canvasCornerRadius(recipe, canvas, s));
    return canvas.bitmap;
}

// The crop as whole pixels of the image, or none when it is unusable.
std::optional<QRect> cropPixels(const Rect& crop, const QImage& image)
{
    const double w = image.width(), h = image.height();
    const Rect pixels = Rect(w * crop.minX(), h * crop.minY(), w * crop.width(), h * crop.height()).integral().intersected(bounds(image));
    if (pixels.isNull() || pixels.isEmpty() || pixels.width() < 1 || pixels.height() < 1)
        return std::nullopt;
    return QRect(int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height()));
}

// Steps 2 and 3: the crop, and for a cropped window the treatment of its corners.
QImage cropped(const QImage& image, const OutputRecipe& recipe, double s)
{
    if (!recipe.crop)
        return image;
    const std::optional<QRect> pixels = cropPixels(*recipe.crop, image);
    if (!pixels)
        return image;
    QImage result = image.copy(*pixels);
    if (result.isNull())
        return image;
    const double fillRadius = recipe.windowCorners ? recipe.windowRadius - 1 : 0;
    const bool cutAway = recipe.windowCorners && !recipe.style.backgroundOn && recipe.transparentCorners && !recipe.chrome;
    const double clipRadius = cutAway ? recipe.windowRadius : 0;
    // The crop is a copy of its own, so its corners are filled where they are.
    if (fillRadius > 0 && !fillWindowCornersInPlace(result, std::nullopt, fillRadius * s))
        result = fillWindowCorners(result, std::nullopt, fillRadius * s).value_or(result);
    if (clipRadius > 0)
        cutCorners(result, QRectF(0, 0, result.width(), result.height()),
            std::min({ clipRadius * s, result.width() / 2.0, result.height() / 2.0 }));
    return result;
}

}

QImage render(const QImage& shot, const OutputRecipe& recipe, double scale)
{
    if (shot.isNull() || !(scale > 0) || !std::isfinite(scale))
        return shot;
    QImage image = standard(shot);
    if (!recipe.annotations.empty())
        image = flatten(image, recipe.annotations, std::nullopt, std::nullopt, scale).value_or(image);
    image = cropped(image, recipe, scale);
    if (recipe.chrome)
        image = standard(recipe.chrome->apply(image, scale));
    if (recipe.device)
        return renderDevice(image, recipe, scale);
    if (!recipe.style.backgroundOn)
        return image;
    return renderOnCanvas(image, recipe, scale);
}

}
