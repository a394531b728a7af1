#include "render/MagnifierLens.h"

#include "model/QtConversions.h"
#include "model/UnstyledLoupe.h"
#include "platform/Bitmap.h"
#include "render/GlassLens.h"
#include "render/GlassWarpRows.h"
#include "render/MarkBounds.h"
#include "render/ShadowBlur.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>

namespace pixoranda::AnnotationRenderer {

namespace {

constexpr double cornerFraction = 0.22;

Rect unitToPixels(const Rect& unit, double width, double height)
{
    const Rect u = unit.standardized();
    return { u.minX() * width, u.minY() * height, u.width() * width, u.height() * height };
}

LoupeStyle styleOf(const Annotation& mark)
{
    return mark.loupe.value_or(unstyledLoupe);
}

// The spot that is enlarged: `source`, or the middle half of the frame (twice the size) without one.
Rect spotRect(const Annotation& mark)
{
    const Rect frame = mark.frame.standardized();
    return mark.source ? mark.source->standardized() : frame.insetBy(frame.width() / 4, frame.height() / 4);
}

// The lens: the frame, centred on the spot for a lens placed over it.
Rect lensRect(const Annotation& mark)
{
    const Rect frame = mark.frame.standardized();
    if (!mark.isInPlaceMagnifier() || !mark.source)
        return frame;
    const Point centre = mark.source->standardized().center();
    return { centre.x - frame.width() / 2, centre.y - frame.height() / 2, frame.width(), frame.height() };
}

struct LensGeometry {
    LoupeStyle style;
    Rect lens;   // pixels
    Rect source; // pixels
};

std::optional<LensGeometry> geometry(const Annotation& mark, double width, double height)
{
    LensGeometry g { styleOf(mark), unitToPixels(lensRect(mark), width, height),
        unitToPixels(spotRect(mark), width, height) };
    if (!(g.lens.width() > 2) || !(g.source.width() > 1))
        return std::nullopt;
    return g;
}

bool isGlass(const Annotation& mark) { return mark.loupe && mark.loupe->look == LoupeStyle::Look::glass; }

// Where the lens itself (its plate or backing with the shadow, the enlargement, the rim) may paint:
// the mark's outset around the lens and a margin as wide as the one around every mark's bounds.
QRectF lensReach(const Annotation& mark, const LensGeometry& g, double scale)
{
    const double margin = (markBoundsOutset(mark) + 16) * scale;
    return toQt(g.lens).adjusted(-margin, -margin, margin, margin);
}

// Where drawing can change pixels, in the painter's coordinates: the device and the clip. Absent
// when that is not known.
std::optional<QRectF> visibleArea(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    bool invertible = false;
    const QTransform toPainter = painter.deviceTransform().inverted(&invertible);
    if (!device || !invertible)
        return std::nullopt;
    const double ratio = device->devicePixelRatio();
    QRectF visible = toPainter.mapRect(QRectF(0, 0, device->width() * ratio, device->height() * ratio));
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();
    return visible;
}

// Whether drawing within `rect` (the painter's coordinates) can change any pixel.
bool mayShow(const QPainter& painter, const QRectF& rect)
{
    const std::optional<QRectF> visible = visibleArea(painter);
    return !visible || visible->intersects(rect);
}

// Whether a line between two points, drawn `reach` wide on either side, can change any pixel. Qt
// rasterises a long wide line over all its rows however little of it lies on the device, so a
// line that passes beside a part drawn again costs as much as one across it.
bool lineMayShow(const QPainter& painter, Point from, Point to, double reach)
{
    const std::optional<QRectF> visible = visibleArea(painter);
    if (!visible)
        return true;
    if (visible->isEmpty())
        return false;
    const int margin = int(std::ceil(reach)) + 1;
    return segmentMeets(from, to, visible->toAlignedRect().adjusted(-margin, -margin, margin, margin));
}

// Paints `content` into a layer of the painter's whole-pixel bounds of `outline` and cuts it to
// the outline with smooth edges (a clip path would not be antialiased): `mask`, of the layer's
// size, holds the outline's coverage in its alpha.
template <typename Content>
void paintClipped(QPainter& painter, const QPainterPath& outline, const QImage& mask, Content content)
{
    const QRect bounds = outline.boundingRect().toAlignedRect();
    if (mask.size() != bounds.size())
        return;
    QImage layer = newBitmap(bounds.size());
    if (layer.isNull())
        return;
    QPainter p(&layer);
    p.translate(-bounds.topLeft());
    content(p);
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    p.end();
    painter.drawImage(bounds.topLeft(), layer);
}

void drawCallout(QPainter& painter, const Annotation& mark, const LensGeometry& g, double s)
{
    painter.save();
    QPen pen(toQt(mark.displayColor()), 4 * s);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(toQt(g.source));
    const auto line = calloutConnector(g.style.shape, g.source, g.lens);
    // Half the pen (and its round cap) and the antialiased edge.
    if (line && lineMayShow(painter, line->first, line->second, 2 * s + 1))
        painter.drawLine(toQt(line->first), toQt(line->second));
    painter.restore();
}

// A classic lens's white plate, whose alpha also cuts the enlargement to the outline, and the
// shadow it casts: they depend on nothing but the lens's shape, size, place within its first pixel
// and the scale. Blurring the shadow costs more than the
// rest of the lens, and a lens is drawn again whenever what it shows changes, so the last few
// plates are kept. The painter may run on several threads at once, so lookups take a lock; the
// drawing happens outside it.
struct LensPlate {
    QImage plate;
    QImage shadow;
    QPoint shadowOrigin; // relative to the plate's top-left corner
};

class LensPlates {
public:
    static LensPlates& shared()
    {
        static LensPlates plates;
        return plates;
    }

    std::shared_ptr<const LensPlate> plate(LoupeStyle::Shape shape, const Rect& lens, double s)
    {
        const QPainterPath outline = lensOutline(shape, lens);
        const QRect bounds = outline.boundingRect().toAlignedRect();
        const Key key { shape, lens.minX() - bounds.left(), lens.minY() - bounds.top(), lens.width(), lens.height(), s };
        {
            const std::lock_guard guard(m_lock);
            const auto found = std::ranges::find(m_entries, key, &Entry::key);
            if (found != m_entries.end())
                return found->plate;
        }
        auto made = std::make_shared<LensPlate>();
        made->plate = newBitmap(bounds.size());
        if (made->plate.isNull())
            return nullptr;
        QPainter p(&made->plate);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(outline, Qt::white);
        p.end();
        made->shadow = castShadow(made->plate, Shadow { QColor(0, 0, 0, 89), { 0, -2 * s }, 10 * s }, &made->shadowOrigin);
        const std::lock_guard guard(m_lock);
        if (m_entries.size() >= kept)
            m_entries.pop_front();
        m_entries.push_back({ key, made });
        return made;
    }

private:
    static constexpr std::size_t kept = 4;

    struct Key {
        LoupeStyle::Shape shape;
        double x, y, width, height; // the lens within its plate's pixels, and its size
        double scale;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        Key key;
        std::shared_ptr<const LensPlate> plate;
    };

    std::mutex m_lock;
    std::deque<Entry> m_entries;
};

void drawClassic(QPainter& painter, const Annotation& mark, const LensGeometry& g, const QImage& backdrop,
    QPoint origin, double s)
{
    const QPainterPath outline = lensOutline(g.style.shape, g.lens);
    const std::shared_ptr<const LensPlate> plate = LensPlates::shared().plate(g.style.shape, g.lens, s);
    if (plate) {
        const QPoint topLeft = outline.boundingRect().toAlignedRect().topLeft();
        const QPoint device = painter.transform().map(topLeft);
        if (!plate->shadow.isNull()) {
            painter.save();
            painter.resetTransform();
            painter.drawImage(device + plate->shadowOrigin, plate->shadow);
            painter.restore();
        }
        painter.drawImage(topLeft, plate->plate);
    }

    const double z = g.lens.width() / g.source.width();
    const Rect held(origin.x(), origin.y(), backdrop.width(), backdrop.height());
    const Rect crop = g.source.integral().intersected(held);
    if (plate && !crop.isEmpty()) {
        const QImage pixels = backdrop.copy(toQt(crop).toAlignedRect().translated(-origin));
        const QRectF target(g.lens.minX() + z * (crop.minX() - g.source.minX()),
            g.lens.minY() + z * (crop.minY() - g.source.minY()), z * crop.width(), z * crop.height());
        if (!pixels.isNull())
            // The plate is the outline filled: its alpha is the cut.
            paintClipped(painter, outline, plate->plate, [&](QPainter& p) {
                // Each spot pixel becomes a crisp square.
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                p.drawImage(target, pixels);
            });
    }

    painter.save();
    painter.setPen(QPen(toQt(mark.displayColor()), 4 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lensOutline(g.style.shape, g.lens.insetBy(2 * s, 2 * s).isNull() ? g.lens : g.lens.insetBy(2 * s, 2 * s)));
    painter.restore();
}

// Draws `layer` with its top-left corner at `at` (the painter's coordinates). A lens is redrawn on
// every frame of a drag, and Qt blends an image on one thread only, so when the painter simply
// draws into a picture, unclipped, shifted by whole pixels, the rows are blended across cores here.
// The picture the painter draws into when it simply does (unclipped, opaque, source over, shifted
// by whole pixels), with that shift; none otherwise.
QImage* plainTarget(QPainter& painter, QPoint& shift)
{
    auto* target = painter.device() && painter.device()->devType() == QInternal::Image
        ? static_cast<QImage*>(painter.device())
        : nullptr;
    const QTransform& t = painter.deviceTransform();
    const bool plain = target && target->format() == QImage::Format_ARGB32_Premultiplied
        && t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy())
        && !painter.hasClipping() && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.opacity() == 1;
    if (!plain)
        return nullptr;
    shift = QPoint(int(t.dx()), int(t.dy()));
    return target;
}

void drawLayer(QPainter& painter, QPoint at, const QImage& layer)
{
    QPoint shift;
    QImage* target = plainTarget(painter, shift);
    if (!target || layer.format() != QImage::Format_ARGB32_Premultiplied) {
        painter.drawImage(at, layer);
        return;
    }
    const QPoint origin = at + shift;
    const QRect area = QRect(origin, layer.size()).intersected(target->rect());
    if (area.isEmpty())
        return;
    detail::forEachRowBand(area.height(), area.width(), [&](int begin, int end) {
        for (int y = area.top() + begin; y < area.top() + end; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(layer.constScanLine(y - origin.y())) + (area.left() - origin.x());
            auto* out = reinterpret_cast<uint32_t*>(target->scanLine(y)) + area.left();
            for (int x = 0; x < area.width(); ++x) {
                const uint32_t a = in[x] >> 24;
                if (a == 255)
                    out[x] = in[x];
                else if (a)
                    out[x] = in[x] + detail::lerpPixel(0, out[x], 256 - (a + (a >> 7)));
            }
        }
    });
}

void drawGlass(QPainter& painter, const LensGeometry& g, const QImage& backdrop, QPoint origin, double s)
{
    const double w = std::ceil(g.lens.width());
    const double h = std::ceil(g.lens.height());
    const double key = std::round(100 * s);
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(key) || w > 1e6 || h > 1e6 || std::fabs(key) > 1e8)
        return;
    // The lens is placed on whole pixels, so each frame composites its parts by plain blends
    // instead of resampling them.
    const QPoint at(int(std::lround(g.lens.minX())), int(std::lround(g.lens.minY())));
    const std::optional<GlassParts> parts = glassLensParts(int(w), int(h), g.style.shape, int(key));
    // Drawn straight into a picture the painter simply draws into; through a content bitmap else.
    QPoint shift;
    if (QImage* target = parts ? plainTarget(painter, shift) : nullptr;
        target && drawGlassLens(*target, at + shift, g.style.shape, backdrop, g.lens, g.source, origin, *parts))
        return;
    if (parts && parts->backing) {
        const int m = int(parts->margin);
        drawLayer(painter, at - QPoint(m, m), *parts->backing);
    }
    std::optional<QImage> content = glassLensImage(g.style.shape, backdrop, g.lens, g.source, origin);
    if (content) {
        if (parts)
            finishGlassLens(*content, *parts);
        drawLayer(painter, at, *content);
    } else if (parts && parts->rim) {
        drawLayer(painter, at, *parts->rim);
    }
}

}

QPainterPath lensOutline(LoupeStyle::Shape shape, const Rect& rect)
{
    QPainterPath path;
    const QRectF r = toQt(rect);
    if (shape == LoupeStyle::Shape::rounded) {
        const double radius = cornerFraction * std::min(r.width(), r.height());
        path.addRoundedRect(r, radius, radius);
    } else {
        path.addEllipse(r);
    }
    return path;
}

double lensEdgeDistance(LoupeStyle::Shape shape, const Rect& lens, Point direction)
{
    const double half = lens.width() / 2;
    if (shape == LoupeStyle::Shape::circle || half <= 0)
        return half;
    const QPainterPath outline = lensOutline(shape, lens);
    const Point c = lens.center();
    double lo = half;
    double hi = std::sqrt(2.0) * half;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (outline.contains(toQt(c + direction * mid)))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

std::optional<std::pair<Point, Point>> calloutConnector(LoupeStyle::Shape shape, const Rect& source, const Rect& lens)
{
    const Point cs = source.center();
    const Point cl = lens.center();
    const double dist = cs.distanceTo(cl);
    const Point u = dist > 0 ? (cl - cs) * (1 / dist) : Point {};
    const double e = lensEdgeDistance(shape, lens, u * -1);
    const double rs = source.width() / 2;
    if (!(dist > rs + e + 1))
        return std::nullopt;
    return std::pair { cs + u * rs, cl - u * e };
}

void drawMagnifier(const Annotation& mark, const QImage& backdrop, QPainter& painter, double width, double height,
    double scale, QPoint backdropOrigin)
{
    const std::optional<LensGeometry> g = geometry(mark, width, height);
    if (!g)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (mark.source && !mark.isInPlaceMagnifier())
        drawCallout(painter, mark, *g, scale);
    // A part of the picture drawn again may hold only a callout's ring or line: the lens, which
    // costs the most, would be cut away whole.
    if (!mayShow(painter, lensReach(mark, *g, scale))) {
        painter.restore();
        return;
    }
    if (g->style.look == LoupeStyle::Look::glass)
        drawGlass(painter, *g, backdrop, backdropOrigin, scale);
    else
        drawClassic(painter, mark, *g, backdrop, backdropOrigin, scale);
    painter.restore();
}

Rect magnifierBackdropRegion(const Annotation& mark, double width, double height, double /*scale*/)
{
    const std::optional<LensGeometry> g = geometry(mark, width, height);
    if (!g)
        return {};
    if (isGlass(mark))
        return glassSampledRegion(g->lens, g->source).integral();
    return g->source.integral();
}

}
