// Which mark or handle a pointer position hits.
#include "editor/EditorModel.h"

#include <algorithm>

namespace pixoranda {

namespace {

// Marks that cover areas of the shot: while another tool is active they are drawn over, not hit.
bool isOverlayKind(AnnotationKind kind)
{
    switch (kind) {
    case AnnotationKind::highlight:
    case AnnotationKind::spotlight:
    case AnnotationKind::popOut:
    case AnnotationKind::redact:
    case AnnotationKind::magnifier:
    case AnnotationKind::image:
        return true;
    default:
        return false;
    }
}

// With no tool active nothing is filtered. With one, an overlay mark can be hit just by the tool
// of its own kind: under the box tool a press passes through a highlight, while an arrow still
// takes it.
bool isHittable(const Annotation& mark, std::optional<AnnotationKind> tool)
{
    return !tool || !isOverlayKind(mark.kind) || mark.kind == *tool;
}

}

// Marks and pointer positions are fractions of their space, so this size is what turns them into
// points for distances and bounds.
Size EditorModel::spaceSize(MarkSpace space) const
{
    return space == MarkSpace::canvas ? canvasGeometry().canvas : m_capture.pointSize();
}

std::vector<Annotation> EditorModel::hittableMarks(MarkSpace space) const
{
    std::vector<Annotation> marks = marksInSpace(space);
    std::erase_if(marks, [&](const Annotation& mark) { return !isHittable(mark, m_tool); });
    return marks;
}

// Walks the list from its end, so the later mark wins where several overlap. The pointer it
// returns leads into m_annotations and is void once that list changes.
const Annotation* EditorModel::topmostHittable(MarkSpace space, Point point, Size size) const
{
    if (space == MarkSpace::canvas && !m_style.backgroundOn)
        return nullptr;
    const bool onCanvas = space == MarkSpace::canvas;
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it)
        if (it->isOnCanvas() == onCanvas && isHittable(*it, m_tool)
            && AnnotationHitTester::topmostAnnotation(std::span(&*it, 1), point, size.width, size.height))
            return &*it;
    return nullptr;
}

std::optional<AnnotationHitTester::HandleKind> EditorModel::selectedHandleAt(Point point, std::optional<Size> size) const
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return std::nullopt;
    const Size space = size.value_or(spaceSize(selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot));
    for (const AnnotationHitTester::Handle& handle : AnnotationHitTester::handles(*selected, space.width, space.height)) {
        // The offsets are scaled to points before they are squared, so the reach is a circle of 10
        // points whatever the shape of the space. Offsets of 0.01 in a width of 800 and 0.01 in a
        // height of 600 give 64 + 36 = 100, which still hits.
        const double dx = (handle.point.x - point.x) * space.width;
        const double dy = (handle.point.y - point.y) * space.height;
        if (dx * dx + dy * dy <= 100)
            return handle.kind;
    }
    return std::nullopt;
}

// The same walk as topmostHittable without the tool filter, so hitsMark also reports overlay marks
// that the active tool would draw over.
const Annotation* EditorModel::topmostMark(MarkSpace space, Point point) const
{
    if (space == MarkSpace::canvas && !m_style.backgroundOn)
        return nullptr;
    const Size size = spaceSize(space);
    const bool onCanvas = space == MarkSpace::canvas;
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it)
        if (it->isOnCanvas() == onCanvas
            && AnnotationHitTester::topmostAnnotation(std::span(&*it, 1), point, size.width, size.height))
            return &*it;
    return nullptr;
}

bool EditorModel::selectedBoxContains(const Annotation& mark, Point point) const
{
    if (mark.kind != AnnotationKind::box && mark.kind != AnnotationKind::circle)
        return false;
    const Size size = spaceSize(mark.isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    // The point is turned back into the mark's unrotated frame, so a plain rectangle test also
    // serves a rotated mark.
    return AnnotationHitTester::bounds(mark, size.width, size.height)
        .contains(AnnotationHitTester::unrotatedPoint(mark, point, size.width, size.height));
}

std::optional<EditorModel::HitTarget> EditorModel::hitTarget(std::optional<Point> shotPoint,
    std::optional<Point> canvasPoint) const
{
    // Dropped before the selection is looked at, so with the background off a selected canvas mark
    // has no point to match either.
    if (!m_style.backgroundOn)
        canvasPoint.reset();
    // A press on the selected mark's handle or inside its box belongs to it, whatever lies above.
    if (const std::optional<Annotation> selected = selectedAnnotation()) {
        const MarkSpace space = selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot;
        const std::optional<Point> point = space == MarkSpace::canvas ? canvasPoint : shotPoint;
        if (point && (selectedHandleAt(*point, spaceSize(space)) || selectedBoxContains(*selected, *point)))
            return HitTarget { space, *point };
    }
    if (!canvasPoint)
        return shotPoint ? std::optional(HitTarget { MarkSpace::shot, *shotPoint }) : std::nullopt;
    // A canvas mark wins over the shot, and the shot over bare canvas, so a canvas point always
    // yields a target.
    if (topmostHittable(MarkSpace::canvas, *canvasPoint, spaceSize(MarkSpace::canvas)))
        return HitTarget { MarkSpace::canvas, *canvasPoint };
    if (shotPoint)
        return HitTarget { MarkSpace::shot, *shotPoint };
    return HitTarget { MarkSpace::canvas, *canvasPoint };
}

bool EditorModel::hitsMark(MarkSpace space, Point point) const { return topmostMark(space, point) != nullptr; }

}
