// Marks drawn by dragging, and where a magnifier's lens goes relative to the spot it enlarges.
#include "editor/EditorModel.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr double minimumDraftSide = 0.003; // unit width and height
// Sides computed from two positions carry rounding: a drag of exactly the minimum stays too small.
constexpr double roundingSlack = 1e-12;
constexpr double minimumStrokePoints = 6;
constexpr double lensClearance = 12;
constexpr Point lensDirection { 0.766, -0.643 }; // 40 degrees up and to the right

Rect squareAround(Point centre, double side, Size space)
{
    return { centre.x - side / 2 / space.width, centre.y - side / 2 / space.height, side / space.width,
        side / space.height };
}

bool positive(Size size) { return size.width > 0 && size.height > 0; }

}

void EditorModel::setDraftRect(std::optional<Rect> rect)
{
    m_draftRect = rect;
    m_live->bumpTick();
}

void EditorModel::setDraftPoints(std::vector<Point> points)
{
    m_draftPoints = std::move(points);
    m_live->bumpTick();
}

void EditorModel::finishRectDraft()
{
    const std::optional<Rect> draft = m_draftRect;
    if (m_tool && drawsByDragging(*m_tool) && draft) {
        const Rect r = draft->standardized().intersected(Rect(0, 0, 1, 1));
        if (!r.isNull() && !r.isEmpty() && r.width() > minimumDraftSide + roundingSlack
            && r.height() > minimumDraftSide + roundingSlack) {
            m_activeSpace = m_draftSpace;
            const Size size = spaceSize(m_activeSpace);
            if (*m_tool != AnnotationKind::magnifier) {
                addToolMark(std::nullopt, r);
            } else {
                const bool glass = m_loupeDefaults.look == LoupeStyle::Look::glass;
                Rect square = r;
                if (positive(size)) {
                    double side = std::max(r.width() * size.width, r.height() * size.height);
                    if (glass)
                        side = side <= 60 ? 60 : std::min(side, 400.0);
                    square = squareAround(r.center(), side, size);
                }
                if (glass)
                    addLensMagnifier(square);
                else
                    addSourceMagnifier(square);
            }
        }
    }
    m_draftRect.reset();
    m_live->bumpTick();
    refreshHoveredElement(true);
}

void EditorModel::finishPointsDraft(std::vector<Point> points)
{
    if (m_tool == AnnotationKind::arrow || m_tool == AnnotationKind::pencil) {
        m_activeSpace = m_draftSpace;
        const Size size = spaceSize(m_activeSpace);
        for (Point& p : points)
            p = { std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0) };
        const Rect b = pointsBoundingRect(points);
        if (!points.empty() && std::max(b.width() * size.width, b.height() * size.height) > minimumStrokePoints) {
            Annotation mark = newMark(*m_tool, b);
            mark.colorHex = m_customColorHex;
            mark.weight = m_weight;
            if (*m_tool == AnnotationKind::arrow) {
                mark.points = std::vector<Point> { points.front(), points.back() };
                if (m_curvedArrows)
                    mark = mark.withArrowCurve(true, size.width, size.height);
            } else {
                mark.points = points;
            }
            std::vector<Annotation> marks = m_annotations;
            marks.push_back(mark);
            commitAnnotations(std::move(marks));
            setSelectedID(mark.id);
        }
    }
    m_draftPoints.clear();
    m_live->bumpTick();
}

Rect EditorModel::defaultLensRect(const Rect& source, Size space)
{
    if (!positive(space))
        return source;
    const double half = source.width() * space.width * 0.5;
    const double diameter = std::clamp(6 * half, 150.0, 300.0);
    const double r = diameter / 2;
    const double distance = std::max(1.6 * r, half + r + 24);
    const Point c { source.midX() * space.width, source.midY() * space.height };
    Point direction = lensDirection;
    const Point candidate = c + direction * distance;
    if (candidate.x + r > space.width - 4)
        direction.x = -direction.x;
    if (candidate.y - r < 4)
        direction.y = -direction.y;
    Point centre = c + direction * distance;
    centre.x = std::clamp(centre.x, r + 4, std::max(r + 4, space.width - r - 4));
    centre.y = std::clamp(centre.y, r + 4, std::max(r + 4, space.height - r - 4));
    return { (centre.x - r) / space.width, (centre.y - r) / space.height, diameter / space.width,
        diameter / space.height };
}

Rect EditorModel::separateLens(const Rect& lens, const std::optional<Rect>& source, Size space)
{
    if (!source || !positive(space))
        return lens;
    const Point sc { source->midX() * space.width, source->midY() * space.height };
    const Point lc { lens.midX() * space.width, lens.midY() * space.height };
    const double minimum = (source->width() + lens.width()) * space.width * 0.5 + lensClearance;
    const Point v = lc - sc;
    const double d = std::hypot(v.x, v.y);
    if (d >= minimum)
        return lens;
    const Point direction = d > 0.5 ? v * (1 / d) : lensDirection;
    const Point centre = sc + direction * minimum;
    return lens.offsetBy((centre.x - lc.x) / space.width, (centre.y - lc.y) / space.height);
}

void EditorModel::setMagnification(double factor)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || selected->kind != AnnotationKind::magnifier)
        return;
    if (std::fabs(selected->magnification() - factor) <= 0.001)
        return;
    const Size size = spaceSize(selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    // No factor or space to measure by: nothing would change, so nothing is recorded.
    if (!(factor > 0) || !(size.width > 0))
        return;
    const Rect frame = selected->frame.standardized();
    const Rect current = selected->source ? selected->source->standardized()
                                          : frame.insetBy(frame.width() / 4, frame.height() / 4);
    const double side = std::clamp(frame.width() * size.width / factor, 16.0, 200.0);
    Annotation changed = *selected;
    changed.source = squareAround(current.center(), side, size);
    if (changed.isInPlaceMagnifier())
        changed.frame = Rect(changed.source->midX() - frame.width() / 2, changed.source->midY() - frame.height() / 2,
            frame.width(), frame.height());
    else
        changed.frame = separateLens(frame, changed.source, size);
    std::vector<Annotation> marks = m_annotations;
    for (Annotation& mark : marks)
        if (mark.id == changed.id)
            mark = changed;
    commitAnnotations(std::move(marks));
}

double EditorModel::maxTextWidth(std::optional<MarkSpace> space, double x) const
{
    const MarkSpace chosen
        = space.value_or(m_textDraft && m_textDraft->onCanvas ? MarkSpace::canvas : MarkSpace::shot);
    double width = 0;
    if (chosen == MarkSpace::canvas) {
        const double w = canvasGeometry().canvas.width;
        width = w - x * w - 10;
    } else {
        const double w = m_capture.pointSize().width;
        const std::optional<Rect> cropped = crop();
        const double right = cropped ? cropped->maxX() : 1;
        width = right * w - x * w - 10;
    }
    return std::max(width, 40.0);
}

}
