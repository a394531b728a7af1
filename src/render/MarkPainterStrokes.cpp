// Highlights, arrows, boxes, circles and pencil strokes, and the arrow-head and pencil geometry the
// SVG writer shares.
#include "model/QtConversions.h"
#include "render/MarkPainter.h"
#include "render/MarkPainterPasses.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace pixoranda::AnnotationRenderer {

// No points give an empty path, one point a bare moveTo, two a straight line. Otherwise each inner
// point is a control point and the curve ends halfway to the next one: (0,0), (10,0), (10,10)
// curves around (10,0) to (10,5), then runs straight to (10,10). Neighbouring segments share their
// direction at each midpoint, so no corner forms there.
QPainterPath smoothPath(const std::vector<Point>& points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(toQt(points.front()));
    if (points.size() == 2) {
        path.lineTo(toQt(points[1]));
        return path;
    }
    if (points.size() < 2)
        return path;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[i + 1];
        path.quadTo(toQt(p), QPointF((p.x + q.x) / 2, (p.y + q.y) / 2));
    }
    path.lineTo(toQt(points.back()));
    return path;
}

std::optional<ArrowHead> arrowHead(Point start, Point end, double strokeWidth)
{
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double f = std::hypot(dx, dy);
    // Written as a negation so that a NaN distance is turned away too.
    if (!(f > 1))
        return std::nullopt;
    const Point u { dx / f, dy / f };
    // Four stroke widths, but at most 60% of a short arrow. With a width of 4 over a distance of
    // 100 the head is 16 long, its base 15.2 wide, and the shaft stops 12 before the tip.
    const double length = std::min(0.6 * f, 4 * strokeWidth);
    const Point g { end.x - length * u.x, end.y - length * u.y };
    const double k = 0.95 * length / 2;
    return ArrowHead {
        { g.x + strokeWidth * u.x, g.y + strokeWidth * u.y },
        { end, Point { g.x - k * u.y, g.y + k * u.x }, Point { g.x + k * u.y, g.y - k * u.x } },
    };
}

namespace detail {

namespace {

void drawStraightArrow(QPainter& painter, QPointF p0, QPointF p1, double w, const QColor& colour)
{
    const std::optional<ArrowHead> head = arrowHead(fromQt(p0), fromQt(p1), w);
    // Without a head the shaft is left out as well, so an arrow of a pixel or less paints nothing.
    if (!head)
        return;
    painter.drawLine(p0, toQt(head->shaftEnd));
    painter.save();
    // The triangle is filled without the pen, whose width would otherwise grow it beyond the
    // computed corners.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPointF corners[3] = { toQt(head->corners[0]), toQt(head->corners[1]), toQt(head->corners[2]) };
    painter.drawPolygon(corners, 3, Qt::WindingFill);
    painter.restore();
}

void drawCurvedArrow(QPainter& painter, QPointF start, QPointF end, QPointF control, double w)
{
    QPointF d = end - control;
    // A control point practically on the tip gives no usable direction, so the line from start to
    // end stands in for the curve's tangent.
    if (std::hypot(d.x(), d.y()) < 0.5)
        d = end - start;
    // The lower bound avoids a division by zero when all three points coincide.
    d /= std::max(std::hypot(d.x(), d.y()), 0.001);
    const double length = std::min(std::hypot(end.x() - start.x(), end.y() - start.y()) / 2, 4.2 * w);
    const double c = std::cos(std::numbers::pi / 6);
    const double sn = std::sin(std::numbers::pi / 6);
    // The direction at the tip turned 30 degrees to either side; stepping back along each gives
    // the ends of the two open barbs.
    const QPointF plus(d.x() * c - d.y() * sn, d.x() * sn + d.y() * c);
    const QPointF minus(d.x() * c + d.y() * sn, -d.x() * sn + d.y() * c);
    QPainterPath path;
    path.moveTo(start);
    path.quadTo(control, end);
    path.lineTo(end - length * plus);
    path.moveTo(end);
    path.lineTo(end - length * minus);
    painter.drawPath(path);
}

void drawStroke(const Annotation& mark, const Canvas& canvas, QPainter& painter)
{
    const double s = canvas.scale;
    const double w = strokeWidth(mark, s);
    const QColor colour = toQt(mark.displayColor());
    painter.save();
    painter.setPen(QPen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (mark.kind) {
    case AnnotationKind::arrow: {
        const std::vector<Point> points = mark.points.value_or(std::vector<Point> {});
        // Three points are stored as start, end, control, not in the order they lie along the
        // curve. Any other count paints nothing.
        if (points.size() == 2)
            drawStraightArrow(painter, canvas.pixelPoint(points[0]), canvas.pixelPoint(points[1]), w, colour);
        else if (points.size() == 3)
            drawCurvedArrow(painter, canvas.pixelPoint(points[0]), canvas.pixelPoint(points[1]),
                canvas.pixelPoint(points[2]), w);
        break;
    }
    case AnnotationKind::pencil: {
        std::vector<Point> pixels;
        for (const Point& p : mark.points.value_or(std::vector<Point> {}))
            pixels.push_back(fromQt(canvas.pixelPoint(p)));
        painter.drawPath(smoothPath(pixels));
        break;
    }
    case AnnotationKind::box:
    case AnnotationKind::circle: {
        const double out = w / 2 + 3 * s;
        const QRectF r = canvas.pixelRect(mark.frame).adjusted(-out, -out, out, out);
        rotateAbout(painter, r.center(), mark.effectiveRotation());
        if (mark.kind == AnnotationKind::box)
            painter.drawRoundedRect(r, 6 * s, 6 * s);
        else
            painter.drawEllipse(r);
        break;
    }
    default:
        break;
    }
    painter.restore();
}

}

void drawHighlights(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    const double s = canvas.scale;
    for (const Annotation& mark : marks) {
        if (mark.kind != AnnotationKind::highlight)
            continue;
        const QRectF r = canvas.pixelRect(mark.frame).adjusted(-1.5 * s, -1.5 * s, 1.5 * s, 1.5 * s);
        // Saved for each mark, so that neither the turn nor the multiply mode carries over to the
        // next one.
        painter.save();
        rotateAbout(painter, r.center(), mark.effectiveRotation());
        // Multiply lets the screenshot's text show through the colour.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(mark.displayColor(), 0.45));
        painter.drawRoundedRect(r, 2 * s, 2 * s);
        painter.restore();
    }
}

// One loop serves all four kinds, so array order decides which covers which; a loop per kind would
// lose that.
void drawStrokes(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter)
{
    for (const Annotation& mark : marks) {
        switch (mark.kind) {
        case AnnotationKind::arrow:
        case AnnotationKind::box:
        case AnnotationKind::circle:
        case AnnotationKind::pencil:
            drawStroke(mark, canvas, painter);
            break;
        default:
            break;
        }
    }
}

}

}
