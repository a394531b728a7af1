/*
 * Computes where the canvas and the shot lie in the view and maps view points back to unit
 * coordinates. CanvasPlacementInputs::of copies what is needed from the model, and make works from
 * that copy alone. make builds up in a fixed order, each step resting on earlier ones: scale,
 * canvas, shot, device, title bar, crop, corner radius, tilt. The point mappings then undo the
 * tilt where it applies and divide by the canvas or the full image rectangle.
 */
#include "editorwindow/CanvasPlacement.h"

#include "editor/EditorModel.h"
#include "model/WindowChrome.h"

#include <algorithm>

namespace pixoranda {

namespace {

// The radius is in the device's own points; make multiplies it by the device layout's scale and
// then by the shot's scale. The last return serves a kind outside the listed cases.
double deviceScreenRadius(DeviceFrame::Kind kind)
{
    switch (kind) {
    case DeviceFrame::Kind::laptop:
        return 10;
    case DeviceFrame::Kind::phone:
        return DeviceFrame::phoneScreenCorner;
    case DeviceFrame::Kind::tablet:
        return 18;
    }
    return 10;
}

bool hasArea(const Rect& r) { return r.width() > 0 && r.height() > 0; }

// mapRect gives the bounding box, which is exact here because make passes a transform that just
// scales and moves.
Rect mapped(const QTransform& t, const Rect& r)
{
    const QRectF m = t.mapRect(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    return { m.x(), m.y(), m.width(), m.height() };
}

}

CanvasPlacementInputs CanvasPlacementInputs::of(const EditorModel& model, Size view)
{
    CanvasPlacementInputs in;
    in.view = view;
    in.layout = model.canvasGeometry();
    in.device = model.device();
    in.crop = model.crop();
    in.chrome = model.chrome().has_value();
    Size shot = model.capture().pointSize();
    // The crop is a fraction of the capture and comes before the bar, whose height is not cropped.
    // A shot of 1000 by 800 with a crop of 0.5 by 0.25 becomes 500 by 200, and then the bar's
    // height is added.
    if (in.crop) {
        shot.width *= in.crop->width();
        shot.height *= in.crop->height();
    }
    if (in.chrome)
        shot.height += WindowChrome::barHeight;
    in.deviceShotSize = shot;
    in.backgroundOn = model.style().backgroundOn;
    in.zoom = model.zoom();
    in.pan = model.pan();
    in.shotOffset = model.shotOffset();
    in.fitToWindow = model.fitToWindow();
    in.hasWindowFrame = model.capture().windowFrame.has_value();
    in.windowCornerRadius = model.capture().windowCornerRadius;
    in.textDraftOpen = model.textDraft().has_value();
    in.mockup = model.mockup();
    return in;
}

CanvasPlacement CanvasPlacement::make(const CanvasPlacementInputs& in)
{
    CanvasPlacement p;
    const double cw = in.layout.canvas.width, ch = in.layout.canvas.height;
    p.backgroundOn = in.backgroundOn;
    p.uiScale = in.layout.uiScale;
    // Fits the canvas into the view less its free margins, without enlarging it past 1. A view of
    // 1056 by 688 and a canvas of 2000 by 1000 give 1000 / 2000 = 0.5 and 600 / 1000 = 0.6, so
    // 0.5. The inner limits of 1 prevent division by zero and a negative scale in a tiny view.
    p.fitScale = std::max(0.01, std::min({ 1.0, std::max(in.view.width - freeWidth, 1.0) / std::max(cw, 1.0),
                                    std::max(in.view.height - freeHeight, 1.0) / std::max(ch, 1.0) }));
    const double s = in.zoom.value_or(p.fitScale);
    p.zoomScale = s;
    // The pan is in view points and is not scaled. In the example above the canvas is 1000 by 500
    // and starts at ((1056 - 1000) / 2, (688 - 500) / 2 - 12) = (28, 82).
    p.canvasRect = Rect((in.view.width - cw * s) / 2 + in.pan.width, (in.view.height - ch * s) / 2 - raisedBy + in.pan.height,
        cw * s, ch * s)
                       .integral();
    const Rect& layoutShot = in.layout.shot;
    p.shotRect = Rect(p.canvasRect.minX() + s * layoutShot.minX(), p.canvasRect.minY() + s * layoutShot.minY(),
        s * layoutShot.width(), s * layoutShot.height())
                     .integral();
    // The offset is in canvas points, hence the factor, and is added after integral(), so a moved
    // shot may lie at a fraction of a point. Without a background it is ignored.
    if (in.backgroundOn)
        p.shotRect = p.shotRect.offsetBy(in.shotOffset.width * s, in.shotOffset.height * s);
    p.shotScale = s * in.layout.shotScale;

    p.imageRect = p.shotRect;
    if (in.device) {
        const DeviceFrame::Layout device = in.device->layout(in.deviceShotSize);
        p.deviceLayout = device;
        p.imageRect = Rect(p.shotRect.minX() + p.shotScale * device.shot.minX(), p.shotRect.minY() + p.shotScale * device.shot.minY(),
            p.shotScale * device.shot.width(), p.shotScale * device.shot.height());
        // Device points are scaled first and then moved, the same mapping as for imageRect: with
        // the shot at (100, 50) and scale 0.4, the point (20, 10) lands at (108, 54).
        QTransform t;
        t.translate(p.shotRect.minX(), p.shotRect.minY());
        t.scale(p.shotScale, p.shotScale);
        p.screenClip = t.map(in.device->screenClipPath(device));
        p.visibleRect = mapped(t, in.device->visibleShotRect(device));
    }
    p.barHeight = in.chrome ? WindowChrome::barHeight * p.shotScale : 0;
    p.contentRect = Rect(p.imageRect.minX(), p.imageRect.minY() + p.barHeight, p.imageRect.width(), p.imageRect.height() - p.barHeight);
    p.fullImageRect = p.contentRect;
    // Finds the rectangle whose cropped part falls exactly on contentRect. With content at (100,
    // 100) of 200 by 100 and a crop at (0.25, 0.5) of 0.5 by 0.25, the full image is 400 by 400 at
    // (0, -100). An empty crop would divide by zero, so it leaves contentRect in place.
    if (in.crop && in.crop->width() > 0 && in.crop->height() > 0) {
        const double width = p.contentRect.width() / in.crop->width();
        const double height = p.contentRect.height() / in.crop->height();
        p.fullImageRect = Rect(p.contentRect.minX() - in.crop->minX() * width, p.contentRect.minY() - in.crop->minY() * height, width, height);
    }

    double radius = 0;
    // The first match wins: a device's screen, then a window shown to fit, then a drawn title bar,
    // then the plain shot, which is rounded just on a background.
    if (p.deviceLayout)
        radius = deviceScreenRadius(in.device->kind) * p.deviceLayout->scale;
    else if (in.fitToWindow && in.hasWindowFrame)
        radius = in.windowCornerRadius ? *in.windowCornerRadius + 1 : WindowChrome::windowCornerRadius;
    else if (in.chrome)
        radius = WindowChrome::windowCornerRadius;
    else
        radius = in.backgroundOn ? 10 : 0;
    p.shotCornerRadius = p.shotScale * radius;

    // The shot stays flat while a text draft is open and when there is no background; the
    // projection then keeps its identity default.
    if (!in.textDraftOpen && in.backgroundOn)
        p.projection = in.mockup.transform(p.shotRect);
    p.inverseProjection = invertMatrix3x3(p.projection);
    return p;
}

QTransform CanvasPlacement::projectionTransform() const
{
    const Matrix3x3& m = projection;
    // The row-major matrix is handed over by columns, so the translation in m[2] and m[5] reaches
    // Qt's dx and dy.
    return QTransform(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
}

std::optional<Point> CanvasPlacement::unprojectedPoint(Point p) const
{
    if (backgroundOn && !canvasRect.contains(p))
        return std::nullopt;
    return projectPoint(inverseProjection, p.x, p.y);
}

// Whether the point counts is decided by the visible content, without the title bar, but the
// result is relative to the uncropped image. In the crop example of make, the flat point (200,
// 150) gives (0.5, 0.625), the middle of the crop.
std::optional<Point> CanvasPlacement::shotPoint(Point p) const
{
    const std::optional<Point> q = unprojectedPoint(p);
    if (!q)
        return std::nullopt;
    Rect visible = contentRect;
    if (visibleRect)
        visible = visible.intersected(*visibleRect);
    if (visible.isNull() || !visible.contains(*q))
        return std::nullopt;
    return unitPoint(fullImageRect, *q);
}

std::optional<Point> CanvasPlacement::canvasPoint(Point p) const
{
    if (!backgroundOn || !hasArea(canvasRect) || !canvasRect.contains(p))
        return std::nullopt;
    return unitPoint(canvasRect, p);
}

// The result may lie below 0 or above 1: with a canvas at x = 28 and 1000 wide, a view x of 1128
// gives 1.1.
Point CanvasPlacement::dragPoint(MarkSpace space, Point p) const
{
    if (space == MarkSpace::canvas)
        return unitPoint(canvasRect, p);
    return unitPoint(fullImageRect, projectPoint(inverseProjection, p.x, p.y));
}

// inverseProjection is left out because make derives it from projection. A new field has to be
// added here, or changes in it go unnoticed.
bool operator==(const CanvasPlacement& a, const CanvasPlacement& b)
{
    const auto fields = [](const CanvasPlacement& p) {
        return std::tie(p.shotRect, p.canvasRect, p.shotScale, p.zoomScale, p.fitScale, p.uiScale, p.imageRect, p.barHeight,
            p.contentRect, p.fullImageRect, p.visibleRect, p.deviceLayout, p.shotCornerRadius, p.projection, p.backgroundOn);
    };
    return fields(a) == fields(b) && a.screenClip.has_value() == b.screenClip.has_value()
        && (!a.screenClip || *a.screenClip == *b.screenClip);
}

Point viewPoint(const Rect& reference, Point unit)
{
    return { reference.minX() + unit.x * reference.width(), reference.minY() + unit.y * reference.height() };
}

// The unit rectangle is standardized first, so one drawn up or to the left still gives a positive
// size.
Rect viewRect(const Rect& reference, const Rect& unit)
{
    const Rect u = unit.standardized();
    return { reference.minX() + u.minX() * reference.width(), reference.minY() + u.minY() * reference.height(),
        u.width() * reference.width(), u.height() * reference.height() };
}

Point unitPoint(const Rect& reference, Point view)
{
    if (!hasArea(reference))
        return {};
    return { (view.x - reference.minX()) / reference.width(), (view.y - reference.minY()) / reference.height() };
}

}
