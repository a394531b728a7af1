#include "render/MarkPainter.h"

#include "model/QtConversions.h"
#include "platform/Bitmap.h"
#include "render/ImageHelpers.h"
#include "render/MagnifierLens.h"
#include "render/MarkPainterPasses.h"
#include "render/ParallelBands.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

using detail::Canvas;

namespace {

bool holds(const std::vector<Annotation>& marks, AnnotationKind kind)
{
    return std::any_of(marks.begin(), marks.end(), [kind](const Annotation& m) { return m.kind == kind; });
}

// The picture the painter draws into, when it draws into one.
const QImage* targetImage(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    return static_cast<const QImage*>(device);
}

// Whether the painter draws in whole pixels of its device, moved by whole pixels if at all.
bool movesByWholePixels(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const QTransform& t = painter.deviceTransform();
    return device && device->devicePixelRatio() == 1 && t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
        && t.dy() == std::round(t.dy());
}

// The lifted spot, drawn into a picture of its own over `bounds` (whole pixels of the image):
// Qt's smooth enlargement rounds where it samples from where the painter's device lies, so drawn
// straight onto a part of the image drawn again (a device placed elsewhere) it would differ here
// and there by a level from the whole image. The picture's rows are drawn in bands of a fixed
// height on all cores, each by a painter of its own: half a million pixels otherwise enlarged on
// one thread. Transparent outside the outline.
QImage liftedSpot(const QRect& bounds, const QPainterPath& outline, const QImage& source, const QRectF& target,
    const QRectF& cut)
{
    QImage picture = newBitmap(bounds.size());
    if (picture.isNull())
        return picture;
    constexpr int rowsPerBand = 48;
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const int bands = (bounds.height() + rowsPerBand - 1) / rowsPerBand;
    forEachChunk(bands, 1, [&](int first, int last) {
        for (int band = first; band < last; ++band) {
            const int top = band * rowsPerBand;
            const int rows = std::min(rowsPerBand, bounds.height() - top);
            QImage view(bits + stride * top, bounds.width(), rows, stride, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&view);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.translate(-bounds.left(), -bounds.top() - top);
            p.setClipPath(ownCopy(outline));
            p.drawImage(target, source, cut);
        }
    });
    return picture;
}

// Paints solid shapes (`paint`, in the painter's coordinates) where they fall on the device's rows
// under `rect`, in thin bands of rows on all cores, each by a painter of its own over a view of those
// rows. Qt hands a fill of more than about a hundred spans to its pool in pieces and waits for them,
// which costs more than blending a few hundred rows of a part drawn again; a band's fills stay
// under that. A solid colour is blended pixel by pixel, so every row comes out as one painter draws
// it. `paint` runs on several threads at once, so it must use paths of its own. When the painter's
// state is more than a band's painter takes over (a clip, an opacity, a blend other than
// source-over, a move by less than whole pixels or more than a move), `paint` draws with the
// painter itself.
void paintSolidInBands(QPainter& painter, const QRectF& rect, const std::function<void(QPainter&)>& paint)
{
    const QImage* image = targetImage(painter);
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || !movesByWholePixels(painter)
        || painter.hasClipping() || painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        paint(painter);
        return;
    }
    const QTransform transform = painter.deviceTransform();
    const QRect rows = transform.mapRect(rect).toAlignedRect().adjusted(0, -1, 0, 1) & image->rect();
    if (rows.isEmpty())
        return;
    constexpr int rowsPerBand = 12;
    // The painter draws into these very pixels and holds them unshared: a view of them is no copy.
    uchar* const bits = const_cast<uchar*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    const QPainter::RenderHints hints = painter.renderHints();
    const int bands = (rows.height() + rowsPerBand - 1) / rowsPerBand;
    forEachChunk(bands, 1, [&](int first, int last) {
        for (int band = first; band < last; ++band) {
            const int top = rows.top() + band * rowsPerBand;
            const int height = std::min(rowsPerBand, rows.bottom() + 1 - top);
            QImage view(bits + stride * top, image->width(), height, stride, image->format());
            QPainter p(&view);
            p.setRenderHints(hints);
            p.setTransform(transform * QTransform::fromTranslate(0, -top));
            paint(p);
        }
    });
}

// Pixels of the image (W × H) held by a picture that may be only part of it: the image's pixel
// (x, y) is the picture's pixel (x, y) - origin.
struct PlacedImage {
    QImage image;
    QPoint origin;
};

// A copy of what the painter has drawn so far within `regions` of the image (over `underlay`'s
// pixels when one is given); the rest stays transparent. Pop-outs and lenses read only their own
// source rectangles, so the copy spans just the regions' bounds, unless `wholeImage` asks for one
// of the image's size. Absent when the painter does not draw into a picture, or its
// transformation is more than a translation.
std::optional<PlacedImage> snapshot(const QPainter& painter, const Canvas& canvas, const std::vector<QRect>& regions,
    const std::optional<QImage>& underlay, bool wholeImage)
{
    const QImage* target = targetImage(painter);
    if (!target || painter.transform().type() > QTransform::TxTranslate)
        return std::nullopt;
    const QRect imageRect(0, 0, int(canvas.width), int(canvas.height));
    QRect bounds = wholeImage ? imageRect : QRect();
    for (const QRect& region : regions)
        bounds |= region.intersected(imageRect);
    if (bounds.isEmpty())
        bounds = QRect(0, 0, 1, 1); // no region within the image: nothing is read, but a lens is still drawn
    QImage copy = newBitmap(bounds.size());
    if (copy.isNull())
        return std::nullopt;
    const QPoint offset(int(std::lround(painter.transform().dx())), int(std::lround(painter.transform().dy())));
    QPainter p(&copy);
    p.translate(-bounds.topLeft());
    for (const QRect& region : regions) {
        const QRect inside = region.intersected(imageRect);
        if (inside.isEmpty())
            continue;
        if (underlay) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(inside, *underlay, inside);
        }
        p.setCompositionMode(underlay ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
        const QRect source = inside.translated(offset).intersected(target->rect());
        if (!source.isEmpty())
            p.drawImage(source.translated(-offset).topLeft(), *target, source);
    }
    return PlacedImage { std::move(copy), bounds.topLeft() };
}

std::vector<QRect> popOutRegions(const std::vector<Annotation>& marks, const Canvas& canvas)
{
    std::vector<QRect> regions;
    for (const Annotation& mark : marks) {
        if (mark.kind != AnnotationKind::popOut)
            continue;
        const Rect f = mark.frame.standardized();
        const Rect source(canvas.width * f.minX(), canvas.height * f.minY(), canvas.width * f.width(),
            canvas.height * f.height());
        regions.push_back(toQt(source.integral()).toAlignedRect());
    }
    return regions;
}

std::vector<QRect> magnifierRegions(const std::vector<Annotation>& marks, const Canvas& canvas)
{
    std::vector<QRect> regions;
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::magnifier)
            regions.push_back(
                toQt(magnifierBackdropRegion(mark, canvas.width, canvas.height, canvas.scale)).toAlignedRect());
    return regions;
}

void drawPopOuts(const std::vector<Annotation>& marks, const QImage& source, const Canvas& canvas, QPainter& painter)
{
    const bool dims = std::any_of(marks.begin(), marks.end(), [](const Annotation& m) {
        return m.kind == AnnotationKind::popOut && (!m.popOut || m.popOut->dimsRest);
    });
    if (dims) {
        // Every pop-out is cut out of the dimming, also those that do not ask for it themselves.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(toQt(canvas.bounds()));
        for (const Annotation& mark : marks)
            if (mark.kind == AnnotationKind::popOut)
                path.addPath(popOutPath(mark, canvas.bounds(), canvas.scale));
        const QColor dim(0, 0, 0, 46); // black at 0.18
        paintSolidInBands(painter, path.boundingRect(), [&](QPainter& p) { p.fillPath(ownCopy(path), dim); });
    }
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::popOut)
            drawPopOut(mark, source, painter, canvas.bounds(), canvas.scale);
}

void drawMagnifiers(const std::vector<Annotation>& marks, const PlacedImage& copySource,
    const std::optional<QImage>& backdrop, const Canvas& canvas, QPainter& painter)
{
    // Lenses show the dimming and the pop-outs, so when there are any they read the picture again;
    // a painter drawing only part of the image (a smaller bitmap) cannot give the whole of it.
    std::optional<PlacedImage> lensBackdrop;
    const QImage* target = targetImage(painter);
    if ((holds(marks, AnnotationKind::popOut) || holds(marks, AnnotationKind::spotlight)) && target
        && target->size() == QSize(int(canvas.width), int(canvas.height)))
        lensBackdrop = snapshot(painter, canvas, magnifierRegions(marks, canvas), backdrop, false);
    const PlacedImage& lensSource = lensBackdrop ? *lensBackdrop : copySource;
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::magnifier)
            drawMagnifier(mark, lensSource.image, painter, canvas.width, canvas.height, canvas.scale, lensSource.origin);
}

}

void draw(const std::vector<Annotation>& marks, const QImage& image, QPainter& painter,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale)
{
    if (marks.empty() || image.isNull() || !painter.isActive())
        return;
    const Canvas canvas { double(image.width()), double(image.height()), scale > 0 && std::isfinite(scale) ? scale : 1 };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    detail::drawImageLayers(marks, canvas, painter);
    detail::drawRedactions(marks, image, pixelated, canvas, painter);

    // Pop-outs and lenses copy what lies under them after the redactions, so they can never
    // enlarge what a redaction hides.
    const bool popOuts = holds(marks, AnnotationKind::popOut);
    const bool magnifiers = holds(marks, AnnotationKind::magnifier);
    std::optional<PlacedImage> copySource;
    if (popOuts || magnifiers) {
        if (backdrop && !backdrop->isNull()) {
            copySource = PlacedImage { *backdrop, {} };
        } else {
            std::vector<QRect> regions = popOutRegions(marks, canvas);
            const std::vector<QRect> lenses = magnifierRegions(marks, canvas);
            regions.insert(regions.end(), lenses.begin(), lenses.end());
            // A pop-out's spot is scaled smoothly by Qt, whose sampling arithmetic depends on where
            // the spot lies in the picture it reads: with pop-outs the copy keeps the image's size.
            copySource = snapshot(painter, canvas, regions, std::nullopt, popOuts);
        }
    }

    detail::drawSpotlights(marks, canvas, painter);
    if (copySource) {
        if (popOuts)
            drawPopOuts(marks, copySource->image, canvas, painter);
        if (magnifiers)
            drawMagnifiers(marks, *copySource, backdrop && !backdrop->isNull() ? backdrop : std::nullopt, canvas,
                painter);
    }
    detail::drawHighlights(marks, canvas, painter);
    detail::drawStrokes(marks, canvas, painter);
    detail::drawSteps(marks, canvas, painter);
    detail::drawTexts(marks, canvas, painter);
    painter.restore();
}

std::optional<QImage> composite(const QImage& overlay, const QImage& base)
{
    QImage result = newBitmap(base.size());
    if (result.isNull())
        return std::nullopt;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(result.rect(), base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(result.rect()), overlay);
    return result;
}

namespace {

// The corner radius of a pop-out's plate `lifted` (pixels).
double plateRadius(const Annotation& mark, const QRectF& lifted, double scale)
{
    const double p = mark.popOut ? mark.popOut->scale : 1.1;
    const double c = mark.popOut ? mark.popOut->cornerRadius : 8;
    return std::max(0.0, std::min({ c * scale * p, lifted.width() / 2, lifted.height() / 2 }));
}

}

QPainterPath popOutPath(const Annotation& mark, const Rect& imageRect, double scale)
{
    const double p = mark.popOut ? mark.popOut->scale : 1.1;
    const Rect f = mark.frame.standardized();
    const Rect lifted = f.insetBy(-f.width() * (p - 1) / 2, -f.height() * (p - 1) / 2);
    const Rect unit = lifted.isNull() ? f : lifted;
    const double w = imageRect.width();
    const double h = imageRect.height();
    const QRectF l(imageRect.minX() + w * unit.minX(), imageRect.minY() + h * unit.minY(), w * unit.width(),
        h * unit.height());
    const double radius = plateRadius(mark, l, scale);
    QPainterPath path;
    path.addRoundedRect(l, radius, radius);
    return path;
}

void drawPopOut(const Annotation& mark, const QImage& source, QPainter& painter, const Rect& imageRect, double scale)
{
    const Rect f = mark.frame.standardized();
    const double w = imageRect.width();
    const double h = imageRect.height();
    const Rect spot(imageRect.minX() + w * f.minX(), imageRect.minY() + h * f.minY(), w * f.width(), h * f.height());
    if (spot.width() < 1 || spot.height() < 1)
        return;
    const QPainterPath path = popOutPath(mark, imageRect, scale);
    const QRectF lifted = path.boundingRect();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!mark.popOut || mark.popOut->shadow) {
        // The white plate casts the shadow, which falls towards the image's bottom edge.
        // The plate is opaque across its whole width between its corners: no shadow shows there.
        const double radius = plateRadius(mark, lifted, scale);
        detail::paintLayer(painter, lifted, Shadow { QColor(0, 0, 0, 77), { 0, 10 * scale }, 30 * scale }, 1,
            [&](QPainter& p) { p.fillPath(path, Qt::white); }, lifted.adjusted(0, radius, 0, -radius));
    }
    const Rect cut = spot.integral().intersected(Rect(0, 0, source.width(), source.height()));
    if (cut.isNull() || cut.isEmpty()) {
        painter.restore();
        return;
    }
    const double zoom = lifted.width() / spot.width();
    const QRectF target(lifted.x() + zoom * (cut.minX() - spot.minX()), lifted.y() + zoom * (cut.minY() - spot.minY()),
        zoom * cut.width(), zoom * cut.height());
    const QRect bounds = lifted.toAlignedRect();
    QImage picture;
    if (movesByWholePixels(painter))
        picture = liftedSpot(bounds, path, source, target, toQt(cut));
    if (!picture.isNull()) {
        painter.drawImage(bounds.topLeft(), picture);
    } else {
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, source, toQt(cut));
        painter.restore();
    }
    const QPen rim(QColor(0, 0, 0, 31), 1 * scale);
    const QRectF rimBounds = lifted.adjusted(-scale - 1, -scale - 1, scale + 1, scale + 1);
    paintSolidInBands(painter, rimBounds, [&](QPainter& p) {
        p.setPen(rim);
        p.setBrush(Qt::NoBrush);
        p.drawPath(ownCopy(path));
    });
    painter.restore();
}

}

namespace pixoranda::AnnotationRenderer::detail {

namespace {

// The part of the image the painter's device holds, when it lies in whole pixels and clear of
// every hole with its antialiased edge: there the dimming covers every pixel wholly.
std::optional<QRect> holeFreeDeviceArea(const QPainter& painter, const Canvas& canvas, const std::vector<QRectF>& holes)
{
    if (!movesByWholePixels(painter))
        return std::nullopt;
    const QPaintDevice* device = painter.device();
    const QTransform& t = painter.deviceTransform();
    const QRect area = QRect(0, 0, device->width(), device->height())
                           .translated(-int(t.dx()), -int(t.dy()))
                           .intersected(QRect(0, 0, int(canvas.width), int(canvas.height)));
    if (area.isEmpty() || std::ranges::any_of(holes, [&](const QRectF& hole) {
            return hole.adjusted(-2, -2, 2, 2).intersects(QRectF(area));
        }))
        return std::nullopt;
    return area;
}

}

void drawSpotlights(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    if (!holds(marks, AnnotationKind::spotlight))
        return;
    const double s = canvas.scale;
    const QColor dim(0, 0, 0, 46); // black at 0.18
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(toQt(canvas.bounds()));
    std::vector<QRectF> holes;
    for (const Annotation& mark : marks) {
        if (mark.kind != AnnotationKind::spotlight)
            continue;
        holes.push_back(canvas.pixelRect(mark.frame).adjusted(-3 * s, -3 * s, 3 * s, 3 * s));
        path.addRoundedRect(holes.back(), 6 * s, 6 * s);
    }
    // A part of the image drawn again away from every hole is dimmed all over alike: it is filled
    // in bands of rows, few enough that Qt blends each one on this thread. A larger fill is handed
    // to Qt's thread pool, which costs more than the blend when every core is drawing a part.
    if (const std::optional<QRect> plain = holeFreeDeviceArea(painter, canvas, holes)) {
        constexpr int rowsPerFill = 64;
        for (int top = plain->top(); top <= plain->bottom(); top += rowsPerFill)
            painter.fillRect(QRect(plain->left(), top, plain->width(), std::min(rowsPerFill, plain->bottom() + 1 - top)), dim);
        return;
    }
    paintSolidInBands(painter, path.boundingRect(), [&](QPainter& p) { p.fillPath(ownCopy(path), dim); });
}

}
