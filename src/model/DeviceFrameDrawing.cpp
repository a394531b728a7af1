/*
 * Paints a device around a shot from back to front: the body, then the shot clipped to the screen,
 * then the overlay. render does all three in one bitmap, while canvasLayer makes layers for a shot
 * that is shown separately. Positions come from a Layout, whose scale turns device units into the
 * painter's pixels. The outlines of lid, base and buttons serve both the drawing and silhouette,
 * and overlayPieces serves both drawOverlay and overlayBounds, so a change to a shape reaches its
 * paint and its extent together.
 */
#include "model/DeviceFrame.h"
#include "model/FontCatalog.h"
#include "model/QtConversions.h"
#include "platform/Bitmap.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pixoranda {

namespace {

using Stops = std::pair<std::uint32_t, double>;

// Each stop pairs a 0xRRGGBB colour with its place along the gradient, from 0 at the start to 1 at
// the end, in ascending order as QGradient expects.
constexpr Stops phoneBodyStops[] = { { 0x9A9AA0, 0 }, { 0x5A5A5F, 0.22 }, { 0x76767B, 0.5 }, { 0x4A4A4E, 0.78 }, { 0x85858A, 1 } };
constexpr Stops tabletBodyStops[] = { { 0x9A9BA0, 0 }, { 0x5E5F64, 0.25 }, { 0x7C7D82, 0.55 }, { 0x4E4F54, 0.8 }, { 0x86878C, 1 } };
constexpr Stops laptopBaseStops[] = { { 0xEDEEF1, 0 }, { 0xD3D4D9, 0.35 }, { 0xB4B5BB, 0.75 }, { 0x7E7F85, 1 } };
constexpr Stops laptopIndentStops[] = { { 0x9C9DA3, 0 }, { 0xC9CACF, 1 } };
constexpr Stops laptopHingeStops[] = { { 0x1A1A1C, 0 }, { 0x46464A, 1 } };
constexpr Stops laptopLidStops[] = { { 0xC9CACF, 0 }, { 0x9A9BA1, 0.5 }, { 0x7A7B81, 1 } };
constexpr Stops cameraLensStops[] = { { 0x26344A, 0 }, { 0x07090D, 1 } };

QColor hexColor(std::uint32_t rrggbb, double alpha = 1)
{
    // Each channel is shifted down to its own byte and divided by 255: 0x26344A gives red 38 / 255
    // = 0.149, green 52 / 255 = 0.204 and blue 74 / 255 = 0.290.
    return QColor::fromRgbF(((rrggbb >> 16) & 0xFF) / 255.0f, ((rrggbb >> 8) & 0xFF) / 255.0f, (rrggbb & 0xFF) / 255.0f, float(alpha));
}

// Used below as translucent black or white, to darken or lighten what is already painted.
QColor grey(double white, double alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }

// The measure of a status-bar or home-indicator colour: dark ink goes on a light fill.
bool isLight(const RGB& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b > 0.55; }

// A linear gradient between two points, padded beyond both ends.
QBrush linear(std::span<const Stops> stops, QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setStops(hexGradient(stops));
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

// Both ends share one x, so the colour changes down the piece and not across it.
QBrush vertical(std::span<const Stops> stops, const Rect& piece)
{
    return linear(stops, QPointF(piece.minX(), piece.minY()), QPointF(piece.minX(), piece.maxY()));
}

QBrush diagonal(std::span<const Stops> stops, const Rect& piece)
{
    return linear(stops, QPointF(piece.minX(), piece.minY()), QPointF(piece.maxX(), piece.maxY()));
}

// The pen is centred on the path, so half the width falls outside it. Callers that must stay
// within a shape inset the path by half the width first.
void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width)
{
    QPen pen(color, width);
    // QPen's default bevel join would cut the tips off square corners.
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
}

QPainterPath roundedRect(const Rect& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(toQt(r), radius, radius);
    return path;
}

QPainterPath ellipse(const Rect& r)
{
    QPainterPath path;
    path.addEllipse(toQt(r));
    return path;
}

// Each side moves in by `by`, so the size shrinks by twice that; a `by` above half a side makes
// the size negative.
Rect inset(const Rect& r, double by) { return Rect(r.minX() + by, r.minY() + by, r.width() - 2 * by, r.height() - 2 * by); }

// The frame is drawn back to front, and most of each layer is covered by the opaque one above it
// (lid by glass, glass by screen). A layer is filled only as a ring around the next one: its
// inner edge lies `hiddenMargin` inside the covering layer's shape, so every pixel the covering
// layer does not wholly hide is still filled, and the result is the same with full-size passes
// left out.
constexpr double hiddenMargin = 3;

// The shape under a covering layer that its ring leaves out: the layer's rectangle inset by the
// margin with the same corners (so it lies inside the inward offset of the layer's outline), or
// nothing for a layer too small to hide anything.
template <typename Shape>
QPainterPath hiddenUnder(const Rect& covering, Shape shape)
{
    // The inset takes 3 from each side, so a layer 6 wide would have nothing left. The empty path
    // then makes ring fill the whole outer shape.
    if (covering.width() <= 2 * hiddenMargin || covering.height() <= 2 * hiddenMargin)
        return {};
    // The corners are kept by calling the layer's own shape function on the smaller rectangle: 100
    // by 60 at (10, 10) becomes 94 by 54 at (13, 13).
    return shape(Rect(covering.minX() + hiddenMargin, covering.minY() + hiddenMargin, covering.width() - 2 * hiddenMargin,
        covering.height() - 2 * hiddenMargin));
}

QPainterPath ring(const QPainterPath& outer, const QPainterPath& hidden)
{
    // With odd-even filling, a point inside both paths is crossed twice and stays empty. `hidden`
    // has to lie within `outer`, since any part outside would be painted. An empty `hidden` leaves
    // `outer` solid.
    QPainterPath path = outer;
    path.addPath(hidden);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

Rect centredSquare(Point centre, double side) { return Rect(centre.x - side / 2, centre.y - side / 2, side, side); }

// Draws a dark disc of diameter d, a graded lens half as wide and a pale glint to its upper left.
// For d = 12 the lens is 6 wide and the glint 1.68. The caller sets antialiasing.
void drawLens(QPainter& painter, Point centre, double d)
{
    const Rect disc = centredSquare(centre, d);
    painter.fillPath(ellipse(disc), hexColor(0x16171A));
    const Rect inner = inset(disc, d / 4);
    painter.fillPath(ellipse(inner), diagonal(cameraLensStops, inner));
    const Rect glint(inner.minX() + 0.22 * inner.width(), inner.minY() + 0.2 * inner.height(), 0.28 * inner.width(), 0.28 * inner.height());
    painter.fillPath(ellipse(glint), grey(1, 0.35));
}

// A pixel count for a canvas side, or nothing when it is not a representable bitmap size.
std::optional<QSize> bitmapSize(Size canvas)
{
    // NaN would pass every comparison below, and converting it or an infinity to int is undefined,
    // so both are refused first.
    if (!std::isfinite(canvas.width) || !std::isfinite(canvas.height))
        return std::nullopt;
    // Rounding up keeps room for a last, partly covered pixel.
    const double w = std::ceil(canvas.width);
    const double h = std::ceil(canvas.height);
    // Besides the limit on each side, the bytes at four per pixel must fit an int: 30000 by 20000
    // passes the side limit but needs 2.4 billion bytes and is refused. The product is taken in
    // double, so it cannot overflow.
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || w * h * 4 > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return QSize(int(w), int(h));
}

// The picture's pixels over `texels`, which may reach past its edges: each pixel outside is a
// copy of the nearest edge pixel.
QImage clampedTexels(const QImage& source, const QRect& texels)
{
    QImage result(texels.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    const int w = source.width();
    const int h = source.height();
    for (int y = 0; y < texels.height(); ++y) {
        // Rows are read as 32-bit pixels, so the source must already be in the result's format,
        // and it must not be empty or the clamp range would be reversed. With texels starting at x
        // = -2, result columns 0, 1 and 2 all take source column 0 and column 3 takes source
        // column 1.
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(std::clamp(texels.y() + y, 0, h - 1)));
        auto* to = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < texels.width(); ++x)
            to[x] = from[std::clamp(texels.x() + x, 0, w - 1)];
    }
    return result;
}

// Fills `clip` with the picture placed at `origin`, smoothly sampled and with antialiased edges.
// A brush repeats its picture, so samples along the shot's edges would take in the opposite
// edge. The pixels well inside the shot are filled from the picture itself; those near its
// edges, in bands on whole pixels (so the passes meet without seams), from small copies of the
// edge regions that repeat the edge pixels outwards instead.
void layInPicture(QPainter& painter, const QImage& picture, const QPainterPath& clip, Point origin)
{
    // Gives clampedTexels the pixel format it reads; a failed conversion leaves the screen as
    // already painted.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return;
    const QRectF bounds = clip.boundingRect();
    // One spare pixel beyond the clip's bounds on each side keeps its antialiased edge pixels
    // inside the bands.
    const int left = int(std::floor(bounds.left())) - 1, top = int(std::floor(bounds.top())) - 1;
    const int right = int(std::ceil(bounds.right())) + 1, bottom = int(std::ceil(bounds.bottom())) + 1;
    // Pixels whose samples stay three texels inside the picture.
    const int x0 = std::max(int(std::ceil(origin.x)) + 3, left), y0 = std::max(int(std::ceil(origin.y)) + 3, top);
    // For a shot at x = 10.4 and 100 wide, x0 is 11 + 3 = 14 and x1 is 110 - 3 = 107 (the clip may
    // narrow both). The centre of pixel 14 then samples at 4.1 and that of pixel 106 at 96.1, too
    // far in for smoothing to reach over an edge.
    const int x1 = std::min(int(std::floor(origin.x + source.width())) - 3, right);
    const int y1 = std::min(int(std::floor(origin.y + source.height())) - 3, bottom);

    auto fillWithin = [&](const QRect& band, const QBrush& brush) {
        if (band.isEmpty())
            return;
        QPainterPath within;
        within.addRect(band);
        // The band is cut out of the path instead of being set as the painter's clip, so the
        // curved edge keeps its antialiasing.
        painter.fillPath(clip.intersected(within), brush);
    };
    auto edgeBrush = [&](const QRect& band) {
        // Moves the band into the picture's texels with two to spare on each side, for smoothing
        // and for the fraction dropped by floor. With origin.x = 10.4, a band at x = 9 that is 5
        // wide needs texels from -3, 9 wide.
        const QRect texels(band.x() - int(std::floor(origin.x)) - 2, band.y() - int(std::floor(origin.y)) - 2,
            band.width() + 4, band.height() + 4);
        QBrush brush(clampedTexels(source, texels));
        // Uses the unrounded origin, so texel 0 falls where the inner brush puts it: 10.4 - 3 =
        // 7.4 for the copy's first column in that example. Rounding here would shift the edges
        // against the middle.
        brush.setTransform(QTransform::fromTranslate(origin.x + texels.x(), origin.y + texels.y()));
        return brush;
    };
    // The top and bottom bands run the full width and the side bands fit between them, so no pixel
    // is painted twice. When there is no inner area, as with a picture 6 pixels wide, a single
    // band covers everything.
    const std::array<QRect, 4> bands = x0 < x1 && y0 < y1
        ? std::array<QRect, 4> { QRect(left, top, right - left, y0 - top), QRect(left, y1, right - left, bottom - y1),
              QRect(left, y0, x0 - left, y1 - y0), QRect(x1, y0, right - x1, y1 - y0) }
        : std::array<QRect, 4> { QRect(left, top, right - left, bottom - top), QRect(), QRect(), QRect() };
    // Where the shot reaches well past the clip, x0 equals left (or x1 equals right) and that
    // side's band is empty, so no copy is made for it.
    for (const QRect& band : bands)
        if (!band.isEmpty())
            fillWithin(band, edgeBrush(band));
    if (x0 < x1 && y0 < y1) {
        QBrush inner(source);
        inner.setTransform(QTransform::fromTranslate(origin.x, origin.y));
        fillWithin(QRect(x0, y0, x1 - x0, y1 - y0), inner);
    }
}

QFont statusBarTimeFont(const QPainter& painter, double pixelSize)
{
    QFont font(systemFontFamily());
    // QFont takes fractional sizes in points, not pixels, so the size is converted with the
    // device's resolution: 17 pixels at 96 dpi are 12.75 points. The fallback of 72 makes points
    // and pixels equal.
    const int dpi = painter.device() && painter.device()->logicalDpiY() > 0 ? painter.device()->logicalDpiY() : 72;
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    font.setWeight(QFont::DemiBold);
    return font;
}

}

QGradientStops hexGradient(std::span<const std::pair<std::uint32_t, double>> stops, double alpha)
{
    QGradientStops result;
    // The order is kept, so the caller must list locations in ascending order for
    // QGradient::setStops.
    for (const auto& [color, location] : stops)
        result.append({ location, hexColor(color, alpha) });
    return result;
}

QPainterPath roundedRectPath(const Rect& rect, double top, double bottom)
{
    // Standardised first, because a negative width or height would make the limit negative and
    // std::clamp needs its bounds in order.
    const Rect r = rect.standardized();
    // No radius may exceed half the shorter side, so arcs on one side never overlap. The laptop's
    // base, 16 units high and asking for a bottom radius of 16, gets 8.
    const double limit = std::min(r.width() / 2, r.height() / 2);
    const double a = std::clamp(top, 0.0, limit);
    const double b = std::clamp(bottom, 0.0, limit);
    const double left = r.minX(), right = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    QPainterPath path;
    // Goes clockwise on screen from the end of the top-left corner. Qt counts angles anticlockwise
    // from three o'clock, hence the negative sweeps: 90 by -90 runs from the top of the circle to
    // its right. For a zero radius the arc is skipped and the straight lines meet in a square
    // corner.
    path.moveTo(left + a, y0);
    path.lineTo(right - a, y0);
    if (a > 0)
        path.arcTo(QRectF(right - 2 * a, y0, 2 * a, 2 * a), 90, -90);
    path.lineTo(right, y1 - b);
    if (b > 0)
        path.arcTo(QRectF(right - 2 * b, y1 - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(left + b, y1);
    if (b > 0)
        path.arcTo(QRectF(left, y1 - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(left, y0 + a);
    if (a > 0)
        path.arcTo(QRectF(left, y0, 2 * a, 2 * a), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// The buttons on a phone's or tablet's edges, reaching out of its body; none on a laptop.
std::vector<Rect> sideButtons(const DeviceFrame& device, const DeviceFrame::Layout& layout)
{
    using Kind = DeviceFrame::Kind;
    if (device.kind == Kind::laptop)
        return {};
    const double s = layout.scale;
    const Rect& body = layout.body;
    const double W = body.width();
    const double H = body.height();
    // p is how far a button stands out of the body. Its thickness adds 2 units that lie inside the
    // edge, where the body painted later covers them, so no gap shows. On a phone that is 2.2 + 2
    // = 4.2 units.
    const double p = (device.kind == Kind::phone ? 2.2 : 3) * s;
    const double t = p + 2 * s;
    auto onLeft = [&](double along, double length) { return Rect(body.minX() - p, body.minY() + along, t, length); };
    auto onRight = [&](double along, double length) { return Rect(body.maxX() - 2 * s, body.minY() + along, t, length); };
    auto onTop = [&](double along, double length) { return Rect(body.minX() + along, body.minY() - p, length, t); };
    auto onBottom = [&](double along, double length) { return Rect(body.minX() + along, body.maxY() - 2 * s, length, t); };
    // A tablet's buttons keep their length in device units, while their places follow the body's
    // size. The two on the right are 0.02 of the height apart.
    if (device.kind == Kind::tablet)
        return { onTop(0.86 * W - 60 * s, 60 * s), onRight(0.08 * H, 52 * s), onRight(0.1 * H + 52 * s, 52 * s) };
    if (layout.portrait)
        return { onLeft(0.165 * H, 0.04 * H), onLeft(0.255 * H, 0.07 * H), onLeft(0.355 * H, 0.07 * H), onRight(0.285 * H, 0.125 * H) };
    // On its side, a phone has the left edge's buttons on top and the right edge's at the bottom,
    // with the same fractions taken of the width.
    return { onTop(0.165 * W, 0.04 * W), onTop(0.255 * W, 0.07 * W), onTop(0.355 * W, 0.07 * W), onBottom(0.285 * W, 0.125 * W) };
}

QPainterPath sideButtonPath(const Rect& button, double scale) { return roundedRect(button, 1.6 * scale); }

// A laptop's base below its lid, and the outlines of both.
Rect laptopBase(const DeviceFrame::Layout& layout)
{
    // The base starts at the lid's lower edge and stands out 70 units on either side, so a
    // layout's canvas must allow for more than the body's width.
    const double s = layout.scale;
    const Rect& body = layout.body;
    return Rect(body.minX() - 70 * s, body.maxY(), body.width() + 140 * s, 16 * s);
}

QPainterPath laptopBasePath(const DeviceFrame::Layout& layout)
{
    return roundedRectPath(laptopBase(layout), 3 * layout.scale, 16 * layout.scale);
}

QPainterPath laptopLidPath(const DeviceFrame::Layout& layout)
{
    return roundedRectPath(layout.body, 26 * layout.scale, 7 * layout.scale);
}

// In device units; callers multiply by the scale.
double phoneOrTabletBodyCorner(DeviceFrame::Kind kind) { return kind == DeviceFrame::Kind::phone ? 56 : 51; }

}

QPainterPath DeviceFrame::silhouette(const Layout& layout) const
{
    QPainterPath outline;
    // Buttons reach 2 units into the body, and odd-even filling would cut those overlaps out of
    // the shadow's outline.
    outline.setFillRule(Qt::WindingFill);
    if (kind == Kind::laptop) {
        outline.addPath(laptopLidPath(layout));
        outline.addPath(laptopBasePath(layout));
        return outline;
    }
    outline.addPath(phoneOutlinePath(layout.body, phoneOrTabletBodyCorner(kind) * layout.scale));
    for (const Rect& button : sideButtons(*this, layout))
        outline.addPath(sideButtonPath(button, layout.scale));
    return outline;
}

void DeviceFrame::drawSideButtons(const Layout& layout, QPainter& painter) const
{
    const double s = layout.scale;
    const std::vector<Rect> buttons = sideButtons(*this, layout);
    // A laptop has no buttons, so the tablet colours picked for it go unused.
    const std::span<const Stops> stops = kind == Kind::phone ? std::span<const Stops>(phoneBodyStops) : std::span<const Stops>(tabletBodyStops);
    for (const Rect& button : buttons) {
        const QPainterPath path = sideButtonPath(button, s);
        // Across the short side, so the button reads as a rounded edge.
        const QPointF end = button.height() > button.width() ? QPointF(button.maxX(), button.minY()) : QPointF(button.minX(), button.maxY());
        painter.fillPath(path, linear(stops, QPointF(button.minX(), button.minY()), end));
        stroke(painter, path, grey(0, 0.45), 0.5 * s);
    }
}

void DeviceFrame::drawLaptopBody(const Layout& layout, QPainter& painter) const
{
    const double s = layout.scale;
    const Rect& body = layout.body;

    const Rect base = laptopBase(layout);
    const QPainterPath basePath = laptopBasePath(layout);
    painter.fillPath(basePath, vertical(laptopBaseStops, base));
    stroke(painter, basePath, grey(0, 0.25), 0.6 * s);

    // Centred at the top edge of the base. The radius of 7 is cut to 3, half of the piece's 6
    // units of height.
    const Rect indent(base.midX() - 75 * s, base.minY(), 150 * s, 6 * s);
    painter.fillPath(roundedRectPath(indent, 0, 7 * s), vertical(laptopIndentStops, indent));

    // Starts one unit above the lid's lower edge. The lid, painted next, covers that unit, so no
    // gap can open between them.
    const Rect hinge(body.minX() + 24 * s, body.maxY() - 1 * s, body.width() - 48 * s, 4.5 * s);
    painter.fillPath(roundedRectPath(hinge, 0, 3 * s), vertical(laptopHingeStops, hinge));

    const QPainterPath lid = laptopLidPath(layout);
    // The glass lies 3 units inside the lid, and its top radius is 26 - 3 = 23, which keeps the
    // rim equally wide around the top corners.
    const Rect glass = inset(body, 3 * s);
    // The radii here must match those the glass and the screen are painted with further down.
    // Smaller ones could push the left-out shape past the covering corners and leave pixels
    // unpainted.
    const QPainterPath underGlass = hiddenUnder(glass, [s](const Rect& r) { return roundedRectPath(r, 23 * s, 5 * s); });
    const QPainterPath underScreen = hiddenUnder(layout.screen, [s](const Rect& r) { return roundedRect(r, 10 * s); });
    // The gradient spans the whole body although just a ring is filled, so the ring's colours are
    // those of a full fill.
    painter.fillPath(ring(lid, underGlass), vertical(laptopLidStops, body));
    stroke(painter, lid, grey(0, 0.4), 0.6 * s);

    painter.fillPath(ring(roundedRectPath(glass, 23 * s, 5 * s), underScreen), hexColor(0x070708));
    stroke(painter, roundedRectPath(inset(glass, 0.5 * s), 22.5 * s, 4.5 * s), hexColor(0x202023), 1 * s);

    // Filled whole, unlike the layers beneath, because nothing here covers it afterwards; black
    // stays visible wherever the shot is transparent or does not reach.
    painter.fillPath(roundedRect(layout.screen, 10 * s), Qt::black);
}

void DeviceFrame::drawBody(const Layout& layout, QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == Kind::laptop) {
        drawLaptopBody(layout, painter);
        // The early return needs its own restore to match the save above.
        painter.restore();
        return;
    }
    const bool phone = kind == Kind::phone;
    const double s = layout.scale;
    const double bezel = (phone ? 2 : 3) * s;
    const double bodyCorner = phoneOrTabletBodyCorner(kind) * s;
    // Each radius is the body's less the inset of its path, so the outlines run parallel. For a
    // phone, 56 - 0.6 = 55.4 for the rim, 56 - 2 = 54 for the glass and 54 - 0.5 = 53.5 for the
    // glass's rim; a tablet starts from 51 with a bezel of 3.
    const double rimCorner = (phone ? 55.4 : 50.4) * s;
    const double glassCorner = (phone ? 54 : 48) * s;
    const double glassRimCorner = (phone ? 53.5 : 47.5) * s;

    // Must come before the body, which hides the buttons' inner 2 units.
    drawSideButtons(layout, painter);

    const Rect glass = inset(layout.body, bezel);
    // Both shapes must use the radii of the glass and screen painted below, or the rings could
    // leave gaps at the corners.
    const QPainterPath underGlass = hiddenUnder(glass, [&](const Rect& r) { return phoneOutlinePath(r, glassCorner); });
    const QPainterPath underScreen = hiddenUnder(layout.screen, [&](const Rect& r) {
        return phone ? phoneOutlinePath(r, phoneScreenCorner * s) : roundedRect(r, 18 * s);
    });
    const QPainterPath bodyPath = phoneOutlinePath(layout.body, bodyCorner);
    painter.fillPath(ring(bodyPath, underGlass), diagonal(phone ? std::span<const Stops>(phoneBodyStops) : std::span<const Stops>(tabletBodyStops), layout.body));
    // The light line covers 0.2 to 1 unit inside the edge. The dark line comes second and covers
    // 0.3 units to either side of the edge, so it wins where they meet.
    stroke(painter, phoneOutlinePath(inset(layout.body, 0.6 * s), rimCorner), grey(1, 0.28), 0.8 * s);
    stroke(painter, bodyPath, grey(0, 0.55), 0.6 * s);

    const QPainterPath glassPath = phoneOutlinePath(glass, glassCorner);
    painter.fillPath(ring(glassPath, underScreen), hexColor(0x060607));
    stroke(painter, phoneOutlinePath(inset(glass, 0.5 * s), glassRimCorner), hexColor(0x1E1E21), 1 * s);

    // A faint white that fades out at the glass's centre; the gradient's padding keeps the rest
    // clear. It skips the area under the screen, which is painted over next.
    QLinearGradient sheen(QPointF(glass.minX(), glass.minY()), toQt(glass.center()));
    sheen.setColorAt(0, grey(1, 0.07));
    sheen.setColorAt(1, grey(1, 0));
    painter.fillPath(ring(glassPath, underScreen), sheen);

    const QPainterPath screen = phone ? phoneOutlinePath(layout.screen, phoneScreenCorner * s) : roundedRect(layout.screen, 18 * s);
    painter.fillPath(screen, Qt::black);

    // A fill set on a laptop or tablet is ignored. It goes over the black screen and before the
    // shot, which render lays on top.
    if (phone && statusBar)
        drawStatusBar(layout, *statusBar, painter);
    painter.restore();
}

void DeviceFrame::drawStatusBar(const Layout& layout, const StatusBarFill& fill, QPainter& painter) const
{
    const double s = layout.scale;
    const Rect& screen = layout.screen;
    // The middle of the 59-unit strip, on which the time and the battery are centred and from
    // which the other signs are placed.
    const double c = screen.minY() + 29.5 * s;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The screen takes the top colour down to the shot's middle and the bottom colour below, so
    // the strip above the shot and any screen the shot leaves uncovered match the shot.
    const QPainterPath shape = phoneOutlinePath(screen, phoneScreenCorner * s);
    const Rect visible = visibleShotRect(layout);
    // The colours change at the shot's middle, but at least one pixel above its visible end, so
    // the top colour cannot show below a long shot. A shot from 60 to 2060 has its middle at 1060;
    // if it is visible down to 800, the split is 799.
    const double split = std::min(visible.isNull() ? screen.maxY() : visible.maxY() - 1, layout.shot.midY());
    QPainterPath upper, lower;
    // With the shot scrolled far up, the split can lie above the screen. The height is then held
    // at 0, and the intersection trims the lower part to the screen.
    upper.addRect(QRectF(screen.minX(), screen.minY(), screen.width(), std::max(0.0, split - screen.minY())));
    lower.addRect(QRectF(screen.minX(), split, screen.width(), std::max(0.0, screen.maxY() - split)));
    painter.fillPath(shape.intersected(upper), toQt(fill.top.color()));
    painter.fillPath(shape.intersected(lower), toQt(fill.bottom.color()));

    // Only the top colour counts, since all the ink lies in the strip. A grey of 0.5 measures 0.5,
    // below 0.55, and gets white ink; pure green measures 0.7152 and gets black.
    const QColor ink = isLight(fill.top) ? Qt::black : Qt::white;

    const QFont font = statusBarTimeFont(painter, 17 * s);
    // Measured for the painter's device, so the width agrees with the text as drawn at that
    // resolution.
    const QFontMetricsF metrics(font, painter.device());
    const QString time = QStringLiteral("9:41");
    const double width = metrics.horizontalAdvance(time);
    const double height = metrics.height();
    painter.setFont(font);
    painter.setPen(ink);
    // The box is as large as the text and centred 66 units from the screen's left edge, so the
    // time stays centred there whatever font is found.
    painter.drawText(QRectF(screen.minX() + 66 * s - width / 2, c - height / 2, width, height), Qt::AlignCenter | Qt::TextSingleLine, time);

    const Rect battery(screen.maxX() - 53 * s, c - 6.5 * s, 25 * s, 13 * s);
    QColor faint = ink;
    faint.setAlphaF(0.4f);
    stroke(painter, roundedRect(inset(battery, 0.5 * s), 4 * s), faint, 1 * s);
    painter.fillPath(roundedRect(Rect(battery.maxX() + 1 * s, c - 2 * s, 1.5 * s, 4 * s), 0.75 * s), faint);
    // The outline takes up the battery's outer unit and the fill starts 2 units in, which leaves a
    // gap of 1 unit between them.
    painter.fillPath(roundedRect(inset(battery, 2 * s), 2.5 * s), ink);

    // The common centre of the three arcs and the dot, so they fan out upwards from the signs'
    // lower line.
    const Point wifi { battery.minX() - 15.5 * s, c + 5.5 * s };
    QPen arcPen(ink, 2.1 * s);
    arcPen.setCapStyle(Qt::RoundCap);
    for (const double radius : { 4.5 * s, 8 * s, 11.5 * s }) {
        QPainterPath arc;
        const QRectF box(wifi.x - radius, wifi.y - radius, 2 * radius, 2 * radius);
        // Moves to the arc's start first; arcTo alone would draw a line to it from the path's
        // origin. The sweep of -90 runs clockwise from 135 to 45 degrees, over the top.
        arc.arcMoveTo(box, 135);
        arc.arcTo(box, 135, -90);
        painter.strokePath(arc, arcPen);
    }
    painter.fillPath(ellipse(centredSquare(wifi, 2.8 * s)), ink);

    const double x0 = battery.minX() - 30 * s;
    const double bottom = c + 5.5 * s;
    // Distances of the bars' left edges from x0, 4.6 apart; at 3.2 wide they leave gaps of 1.4.
    // All stand on the same bottom line and rise by 2.5 units each.
    const double lefts[] = { 18.4, 13.8, 9.2, 4.6 };
    const double heights[] = { 4, 6.5, 9, 11.5 };
    for (int i = 0; i < 4; ++i)
        painter.fillPath(roundedRect(Rect(x0 - lefts[i] * s, bottom - heights[i] * s, 3.2 * s, heights[i] * s), 1 * s), ink);
    painter.restore();
}

namespace {

// The overlay's pieces, in the layout's units: a phone's island and home indicator, a laptop's
// notch, and the camera of a lid or tablet without one (each piece null when not drawn).
struct OverlayPieces {
    Rect island = Rect::null();
    Rect indicator = Rect::null();
    Rect cutout = Rect::null();
    Rect camera = Rect::null(); // the lens disc outside an island or a notch
};

Point bezelCameraCentre(const DeviceFrame::Layout& layout)
{
    // 3 units is the glass's inset on laptops and tablets, the two kinds that ask for this point.
    // A phone's is 2. With the body's top at 0 and the screen's at 21, the camera sits at 12.
    const double glassTop = layout.body.minY() + 3 * layout.scale;
    return { layout.body.midX(), (glassTop + layout.screen.minY()) / 2 };
}

OverlayPieces overlayPieces(const DeviceFrame& device, const DeviceFrame::Layout& layout)
{
    const double s = layout.scale;
    const Rect& screen = layout.screen;
    OverlayPieces pieces;
    switch (device.kind) {
    case DeviceFrame::Kind::phone:
        // Upright, the island's middle is 11 + 18.5 = 29.5 units below the screen's top, level
        // with the status bar's signs. On its side, width and height swap and it sits at the left
        // edge.
        pieces.island = layout.portrait ? Rect(screen.midX() - 63 * s, screen.minY() + 11 * s, 126 * s, 37 * s)
                                        : Rect(screen.minX() + 11 * s, screen.midY() - 63 * s, 37 * s, 126 * s);
        // Tied to the status bar because drawOverlay takes the indicator's colour from that fill;
        // without this condition it would read an empty optional.
        if (device.statusBar)
            pieces.indicator = Rect(screen.midX() - 67 * s, screen.maxY() - 13 * s, 134 * s, 5 * s);
        break;
    case DeviceFrame::Kind::laptop:
        // Starts one unit above the screen and has the same colour as the glass, so the two join
        // without a line.
        if (device.notch)
            pieces.cutout = Rect(screen.midX() - 95 * s, screen.minY() - 1 * s, 190 * s, 33 * s);
        else
            pieces.camera = centredSquare(bezelCameraCentre(layout), 8 * s);
        break;
    case DeviceFrame::Kind::tablet:
        pieces.camera = centredSquare(bezelCameraCentre(layout), 11 * s);
        break;
    }
    return pieces;
}

}

void DeviceFrame::drawOverlay(const Layout& layout, QPainter& painter) const
{
    const double s = layout.scale;
    const OverlayPieces pieces = overlayPieces(*this, layout);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!pieces.island.isNull()) {
        const Rect& island = pieces.island;
        painter.fillPath(roundedRect(island, 18.5 * s), Qt::black);
        // 18.5 is half the island's thickness and also its corner radius, which puts the lens at
        // the centre of the rounded end: the right one upright, the lower one sideways.
        const Point lens = layout.portrait ? Point { island.maxX() - 18.5 * s, island.midY() } : Point { island.midX(), island.maxY() - 18.5 * s };
        drawLens(painter, lens, 12 * s);
    }
    // statusBar can be read unchecked here, since overlayPieces sets the indicator just when it
    // holds a value.
    if (!pieces.indicator.isNull())
        painter.fillPath(roundedRect(pieces.indicator, 2.5 * s), isLight(statusBar->bottom) ? Qt::black : Qt::white);
    if (!pieces.cutout.isNull()) {
        const Rect& cutout = pieces.cutout;
        painter.fillPath(roundedRectPath(cutout, 0, 10 * s), hexColor(0x070708));
        drawLens(painter, { cutout.midX(), cutout.minY() + 15 * s }, 9 * s);
    }
    if (!pieces.camera.isNull())
        drawLens(painter, pieces.camera.center(), pieces.camera.width());
    painter.restore();
}

Rect DeviceFrame::overlayBounds(const Layout& layout) const
{
    const OverlayPieces pieces = overlayPieces(*this, layout);
    Rect bounds = Rect::null();
    // Pieces that are not drawn are null, so this counts on united leaving the other rectangle
    // unchanged for them.
    for (const Rect& piece : { pieces.island, pieces.indicator, pieces.cutout, pieces.camera })
        bounds = bounds.united(piece);
    return bounds;
}

QImage DeviceFrame::render(const QImage& picture) const
{
    if (picture.isNull())
        return picture;
    // Laid out from the picture's pixel size, so the frame is built around the shot without
    // resampling it to another size.
    const Layout frame = layout({ double(picture.width()), double(picture.height()) });
    const std::optional<QSize> size = bitmapSize(frame.canvas);
    // A canvas that cannot be a bitmap, or one that cannot be allocated below, gives back the
    // picture unframed instead of a null image.
    if (!size)
        return picture;
    QImage bitmap = newBitmap(*size);
    if (bitmap.isNull())
        return picture;
    QPainter painter(&bitmap);
    drawBody(frame, painter);

    // The shot is laid in by filling the clip path with it as a brush: an antialiased edge, where
    // a clip path would leave stair steps along the screen's corners.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin is the whole shot's, which on a scrolled phone may lie above the screen; the clip
    // path keeps what shows within it.
    layInPicture(painter, picture, screenClipPath(frame), frame.shot.origin);
    painter.restore();

    drawOverlay(frame, painter);
    // Painting must end before the bitmap is returned, while the painter would still be active on
    // it.
    painter.end();
    return bitmap;
}

namespace {

// One of the editor canvas's two layers: the body and the overlay, or the overlay alone.
std::optional<QImage> canvasLayer(const DeviceFrame& device, Size shotSize, double scale, bool withBody)
{
    // The size is scaled before the layout, so everything is in bitmap pixels: a shot of 400 by
    // 300 points at scale 2 is laid out as 800 by 600. Both layers use this same layout and canvas
    // size, so they line up when stacked.
    const DeviceFrame::Layout frame = device.layout(shotSize * scale);
    const std::optional<QSize> size = bitmapSize(frame.canvas);
    if (!size)
        return std::nullopt;
    QImage bitmap = newBitmap(*size);
    if (bitmap.isNull())
        return std::nullopt;
    QPainter painter(&bitmap);
    if (withBody)
        device.drawBody(frame, painter);
    device.drawOverlay(frame, painter);
    painter.end();
    return bitmap;
}

}

std::optional<QImage> DeviceFrame::bodyImage(Size shotSize, double scale) const { return canvasLayer(*this, shotSize, scale, true); }

std::optional<QImage> DeviceFrame::topImage(Size shotSize, double scale) const { return canvasLayer(*this, shotSize, scale, false); }

}
