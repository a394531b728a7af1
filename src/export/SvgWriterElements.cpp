/*
 * Builds the SVG elements for a picture's annotation marks as text appended to one string.
 * svgElements walks the marks once per layer, and since SVG paints later elements over earlier
 * ones, the order of those passes is the stacking order. Space is handed to each writer: it turns
 * a mark's fractions of the picture into pixels, and its scale multiplies fixed lengths such as
 * radii, outsets and font sizes. Arrow heads, smoothing and text measurement come from
 * AnnotationRenderer and TextBlock.
 */
#include "export/SvgWriter.h"

#include "model/HexColor.h"
#include "model/TextBlock.h"
#include "render/ImageHelpers.h"
#include "render/MarkPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixoranda {

namespace {

// The leading space lets calls be chained straight after a tag name. Nothing is escaped here, so a
// value that may hold quotes or markup has to go through svgEscaped first, as the font family
// does.
QString attribute(QStringView name, const QString& value)
{
    return u' ' + name.toString() + QStringLiteral("=\"") + value + u'"';
}

QString attribute(QStringView name, double value)
{
    return attribute(name, svgNumber(value));
}

struct Space {
    double width;
    double height;
    double scale;

    Rect pixelRect(const Annotation& mark) const
    {
        return AnnotationRenderer::pixelRect(mark.frame, Rect(0, 0, width, height));
    }
    // A unit point of (0.5, 0.25) in an 800 × 600 picture becomes (400, 150).
    Point pixels(Point unit) const { return { unit.x * width, unit.y * height }; }
};

// Each side moves out by the amount, so the size grows by twice that and the centre stays put: a
// rotation about the grown rectangle's centre is also one about the mark's own.
Rect grown(const Rect& rect, double amount)
{
    return Rect(rect.minX() - amount, rect.minY() - amount, rect.width() + 2 * amount, rect.height() + 2 * amount);
}

QString rectAttributes(const Rect& r)
{
    return attribute(QStringLiteral("x"), r.minX()) + attribute(QStringLiteral("y"), r.minY()) + attribute(QStringLiteral("width"), r.width())
        + attribute(QStringLiteral("height"), r.height());
}

// One path holds the whole picture's rectangle and a rounded hole for each spotlight. Under the
// even-odd rule a point inside a single hole is enclosed twice and stays unpainted, while the
// surroundings get the 18% black.
void writeSpotlights(QString& out, const std::vector<Annotation>& marks, const Space& space)
{
    QPainterPath path;
    bool any = false;
    path.addRect(QRectF(0, 0, space.width, space.height));
    for (const Annotation& mark : marks) {
        if (mark.kind != AnnotationKind::spotlight)
            continue;
        any = true;
        const Rect hole = grown(space.pixelRect(mark), 3 * space.scale);
        const double radius = 6 * space.scale;
        path.addRoundedRect(QRectF(hole.minX(), hole.minY(), hole.width(), hole.height()), radius, radius);
    }
    // Without a spotlight the path is just the outer rectangle and would dim the entire picture.
    if (!any)
        return;
    out += QStringLiteral("<path") + attribute(QStringLiteral("d"), svgPathData(path)) + attribute(QStringLiteral("fill"), QStringLiteral("#000"))
        + attribute(QStringLiteral("fill-opacity"), QStringLiteral("0.18")) + attribute(QStringLiteral("fill-rule"), QStringLiteral("evenodd"))
        + QStringLiteral("/>\n");
}

// Multiply blending darkens what lies beneath instead of covering it, so dark text stays readable
// through the colour. At scale 2 the rectangle reaches 3 pixels past the frame, with corners of
// radius 4.
void writeHighlight(QString& out, const Annotation& mark, const Space& space)
{
    const Rect r = grown(space.pixelRect(mark), 1.5 * space.scale);
    out += QStringLiteral("<rect") + rectAttributes(r) + attribute(QStringLiteral("rx"), 2 * space.scale)
        + attribute(QStringLiteral("fill"), svgColor(mark.displayColor())) + attribute(QStringLiteral("fill-opacity"), QStringLiteral("0.45"))
        + attribute(QStringLiteral("style"), QStringLiteral("mix-blend-mode:multiply")) + svgRotate(mark, r.midX(), r.midY())
        + QStringLiteral("/>\n");
}

// A custom colour wins only if its hex text parses; otherwise the palette colour is used, so a
// stroke is not left without one.
QString strokeColor(const Annotation& mark)
{
    if (mark.colorHex)
        if (const std::optional<Color> custom = fromHex(*mark.colorHex))
            return svgColor(*custom);
    return svgColor(paletteColor(mark.color));
}

// The end of a curved arrow with its two head strokes: the head points back along the curve's
// last direction, or along the chord when the control point sits on the end.
QPainterPath curvedArrowPath(Point start, Point end, Point control, double strokeWidth)
{
    // A quadratic curve arrives at its end travelling in the direction from control point to end.
    Point v = end - control;
    if (std::hypot(v.x, v.y) < 0.5)
        v = end - start;
    // The lower bound avoids a division by zero when all three points coincide.
    v = v * (1 / std::max(std::hypot(v.x, v.y), 0.001));
    // The head is at most half the chord, so a short arrow keeps some shaft: a width of 4 asks for
    // 16.8, but a chord of 20 allows 10.
    const double head = std::min(end.distanceTo(start) / 2, 4.2 * strokeWidth);
    const double c = std::cos(std::numbers::pi / 6);
    const double s = std::sin(std::numbers::pi / 6);
    // The direction turned by 30° each way. With v = (1, 0) and a head of 10, the strokes end 8.66
    // behind the tip and 5 to either side.
    const Point left { v.x * c - v.y * s, v.x * s + v.y * c };
    const Point right { v.x * c + v.y * s, -v.x * s + v.y * c };
    const Point a = end - left * head;
    const Point b = end - right * head;

    // The curve runs on into the first head stroke; the second needs a move back to the tip, or it
    // would start from the first one's far end.
    QPainterPath path(QPointF(start.x, start.y));
    path.quadTo(QPointF(control.x, control.y), QPointF(end.x, end.y));
    path.lineTo(a.x, a.y);
    path.moveTo(end.x, end.y);
    path.lineTo(b.x, b.y);
    return path;
}

// Points are ordered start, end, then an optional control point. Three give a curved arrow made of
// strokes, two a straight one with a filled head; any other count, or no points, writes nothing.
void writeArrow(QString& out, const Annotation& mark, const Space& space, double width, const QString& color,
    const QString& stroke)
{
    const std::vector<Point> units = mark.points.value_or(std::vector<Point> {});
    std::vector<Point> points;
    for (const Point& p : units)
        points.push_back(space.pixels(p));
    if (points.size() == 3) {
        out += QStringLiteral("<path") + attribute(QStringLiteral("d"), svgPathData(curvedArrowPath(points[0], points[1], points[2], width))) + stroke
            + QStringLiteral("/>\n");
        return;
    }
    if (points.size() != 2)
        return;
    const std::optional<AnnotationRenderer::ArrowHead> head = AnnotationRenderer::arrowHead(points[0], points[1], width);
    if (!head)
        return;
    // The shaft stops at shaftEnd: run on to the end point, its round cap would reach half a
    // stroke width beyond it.
    out += QStringLiteral("<line") + attribute(QStringLiteral("x1"), points[0].x) + attribute(QStringLiteral("y1"), points[0].y)
        + attribute(QStringLiteral("x2"), head->shaftEnd.x) + attribute(QStringLiteral("y2"), head->shaftEnd.y) + stroke + QStringLiteral("/>\n");
    QStringList corners;
    for (const Point& p : head->corners)
        corners.append(svgNumber(p.x) + u',' + svgNumber(p.y));
    // The head takes only the colour, because the shared stroke attributes set the fill to none.
    out += QStringLiteral("<polygon") + attribute(QStringLiteral("points"), corners.join(u' ')) + attribute(QStringLiteral("fill"), color) + QStringLiteral("/>\n");
}

// Called for every mark; the switch picks the kinds drawn with a stroke and the rest add nothing.
void writeStroke(QString& out, const Annotation& mark, const Space& space)
{
    const double width = AnnotationRenderer::strokeWidth(mark.weight) * space.scale;
    const QString color = strokeColor(mark);
    const QString stroke = attribute(QStringLiteral("fill"), QStringLiteral("none")) + attribute(QStringLiteral("stroke"), color)
        + attribute(QStringLiteral("stroke-width"), width) + attribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"))
        + attribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
    // A stroke is centred on its outline, so half its width is added to keep the inner edge 3
    // units off the frame. At scale 1 a width of 4 gives 5, and the stroke covers 3 to 7 outside
    // the frame.
    const double outset = width / 2 + 3 * space.scale;
    switch (mark.kind) {
    case AnnotationKind::box: {
        const Rect r = grown(space.pixelRect(mark), outset);
        out += QStringLiteral("<rect") + rectAttributes(r) + attribute(QStringLiteral("rx"), 6 * space.scale) + stroke
            + svgRotate(mark, r.midX(), r.midY()) + QStringLiteral("/>\n");
        return;
    }
    case AnnotationKind::circle: {
        const Rect r = grown(space.pixelRect(mark), outset);
        out += QStringLiteral("<ellipse") + attribute(QStringLiteral("cx"), r.midX()) + attribute(QStringLiteral("cy"), r.midY()) + attribute(QStringLiteral("rx"), r.width() / 2)
            + attribute(QStringLiteral("ry"), r.height() / 2) + stroke + QStringLiteral("/>\n");
        return;
    }
    case AnnotationKind::pencil: {
        std::vector<Point> points;
        for (const Point& p : mark.points.value_or(std::vector<Point> {}))
            points.push_back(space.pixels(p));
        out += QStringLiteral("<path") + attribute(QStringLiteral("d"), svgPathData(AnnotationRenderer::smoothPath(points))) + stroke + QStringLiteral("/>\n");
        return;
    }
    case AnnotationKind::arrow:
        writeArrow(out, mark, space, width, color, stroke);
        return;
    default:
        return;
    }
}

// A white disc of radius 15 lies under a coloured one of 12.5, which leaves a white ring. The
// frame's origin is the badge's centre here, not a corner.
void writeStep(QString& out, const Annotation& mark, const Space& space)
{
    if (!mark.number)
        return;
    const std::int64_t n = *mark.number;
    const Point centre = space.pixels(mark.frame.origin);
    const double radius = 15 * space.scale;
    const Color color = mark.displayColor();
    const QString position = attribute(QStringLiteral("cx"), centre.x) + attribute(QStringLiteral("cy"), centre.y);
    out += QStringLiteral("<circle") + position + attribute(QStringLiteral("r"), radius) + attribute(QStringLiteral("fill"), QStringLiteral("#ffffff")) + QStringLiteral("/>\n");
    out += QStringLiteral("<circle") + position + attribute(QStringLiteral("r"), radius - 2.5 * space.scale) + attribute(QStringLiteral("fill"), svgColor(color))
        + QStringLiteral("/>\n");
    out += QStringLiteral("<text") + attribute(QStringLiteral("x"), centre.x) + attribute(QStringLiteral("y"), centre.y)
        + attribute(QStringLiteral("font-family"), QStringLiteral("-apple-system, sans-serif"))
        + attribute(QStringLiteral("font-size"), (n < 10 ? 15 : 13) * space.scale) + attribute(QStringLiteral("font-weight"), QStringLiteral("700"))
        + attribute(QStringLiteral("text-anchor"), QStringLiteral("middle")) + attribute(QStringLiteral("dominant-baseline"), QStringLiteral("central"))
        + attribute(QStringLiteral("fill"), luma(color) > 0.7 ? QStringLiteral("#1a1a1a") : QStringLiteral("#ffffff")) + u'>'
        + QString::number(n) + QStringLiteral("</text>\n");
}

// Names go in single quotes because the attribute itself uses double ones, and a quote inside the
// name would end it early: My'Font becomes 'MyFont', sans-serif.
QString fontFamily(const QString& family)
{
    if (family == QStringLiteral("SF Pro"))
        return QStringLiteral("-apple-system, 'SF Pro', sans-serif");
    QString bare = family;
    bare.remove(u'\'');
    return u'\'' + bare + QStringLiteral("', sans-serif");
}

// Wrapping is computed in unscaled units and only the results are multiplied by the scale, so an
// export at twice the width and scale breaks its lines at the same places.
void writeText(QString& out, const Annotation& mark, const Space& space)
{
    if (!mark.text || mark.text->isEmpty())
        return;
    const QString& text = *mark.text;
    const double s = space.scale;
    const Point origin = space.pixels(mark.frame.origin);
    // The room from the mark to the picture's right edge. A width of 1600 at scale 2 with the mark
    // at 0.25 leaves 800 × 0.75 − 10 = 590; the floor of 40 applies to marks near or past the
    // edge.
    const double available = std::max(40.0, (space.width / s) * (1 - mark.frame.minX()) - 10);
    const double layoutWidth = mark.wrapWidth ? std::min(available, *mark.wrapWidth) : available;
    const TextStyle style = mark.textStyle.value_or(TextStyle {});
    const Size measured = AnnotationRenderer::measureText(text, style, layoutWidth);

    // With a middle or end text-anchor, x names the text's centre or right edge, so it moves by
    // half or all of the measured width.
    double anchorX = origin.x + 3 * s;
    if (style.alignment == TextStyle::Alignment::center)
        anchorX += measured.width * s / 2;
    else if (style.alignment == TextStyle::Alignment::right)
        anchorX += measured.width * s;

    QString attributes = attribute(QStringLiteral("font-family"), svgEscaped(fontFamily(style.family)))
        + attribute(QStringLiteral("font-size"), style.size * s) + attribute(QStringLiteral("font-weight"), QString::number(style.cssWeight()));
    if (style.italic)
        attributes += attribute(QStringLiteral("font-style"), QStringLiteral("italic"));
    QStringList decorations;
    if (style.underline)
        decorations.append(QStringLiteral("underline"));
    if (style.strikethrough)
        decorations.append(QStringLiteral("line-through"));
    if (!decorations.isEmpty())
        attributes += attribute(QStringLiteral("text-decoration"), decorations.join(u' '));
    if (style.alignment == TextStyle::Alignment::center)
        attributes += attribute(QStringLiteral("text-anchor"), QStringLiteral("middle"));
    else if (style.alignment == TextStyle::Alignment::right)
        attributes += attribute(QStringLiteral("text-anchor"), QStringLiteral("end"));
    attributes += attribute(QStringLiteral("fill"), svgColor(mark.textColor()));
    // The centre of the text with its padding, 3 at each side and 2 above and below. All lines
    // share it and so turn as one block.
    attributes += svgRotate(mark, origin.x + (measured.width + 6) * s / 2, origin.y + (measured.height + 4) * s / 2);

    const auto block = TextBlock::layout(text, style, layoutWidth);
    const double lineHeight = block->fontLineHeight();
    const double ascent = block->fontAscent();
    const QStringList lines = svgTextLines(text, style, layoutWidth);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // SVG's y is the baseline. With a line height of 20, an ascent of 15 and scale 2, the
        // second line sits (2 + 20 + 15) × 2 = 74 pixels below the origin.
        out += QStringLiteral("<text") + attribute(QStringLiteral("x"), anchorX) + attribute(QStringLiteral("y"), origin.y + (2 + double(i) * lineHeight + ascent) * s)
            + attributes + attribute(QStringLiteral("xml:space"), QStringLiteral("preserve")) + u'>' + svgEscaped(lines[i])
            + QStringLiteral("</text>\n");
    }
}

}

// The kinds for which svgElements writes nothing, so a caller has to draw them another way.
const std::unordered_set<AnnotationKind>& svgRasterKinds()
{
    static const std::unordered_set<AnnotationKind> kinds { AnnotationKind::redact, AnnotationKind::magnifier,
        AnnotationKind::image, AnnotationKind::popOut };
    return kinds;
}

QString svgElements(const std::vector<Annotation>& marks, double width, double height, double scale)
{
    const Space space { width, height, scale };
    QString out;
    writeSpotlights(out, marks, space);
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::highlight)
            writeHighlight(out, mark, space);
    for (const Annotation& mark : marks)
        writeStroke(out, mark, space);
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::step)
            writeStep(out, mark, space);
    for (const Annotation& mark : marks)
        if (mark.kind == AnnotationKind::text)
            writeText(out, mark, space);
    return out;
}

}
