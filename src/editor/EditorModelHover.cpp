// Hover: the interface element or mark under the pointer. Runs on every pointer move, so it reads
// the marks where they are and writes a published value only when it changes.
#include "editor/EditorModel.h"
#include "render/MarkPainter.h"

#include <algorithm>

namespace pixoranda {

namespace {

// What a pop-out shows: its frame enlarged by its scale about its centre.
Rect enlargement(const Annotation& popOut)
{
    // A negative inset grows the frame: a width of 0.2 at scale 1.5 gains 0.05 on each side and
    // becomes 0.3. The fallback of 1.1 must agree with the one in refreshHoveredElement, which
    // undoes this enlargement.
    const double s = popOut.popOut ? popOut.popOut->scale : 1.1;
    const Rect f = popOut.frame.standardized();
    const Rect enlarged = f.insetBy(-f.width() * (s - 1) / 2, -f.height() * (s - 1) / 2);
    return enlarged.isNull() ? f : enlarged;
}

// Grown by d points on each side in a space of w × h points.
Rect grown(const Rect& rect, double d, Size space)
{
    // Rects are fractions of the space, so d is divided by its size: 5 points in a width of 1000
    // are 0.005. The size must not be zero, which markBounds checks first.
    const Rect r = rect.insetBy(-d / space.width, -d / space.height);
    return r.isNull() ? rect : r;
}

}

bool EditorModel::isElementTargeting(std::optional<AnnotationKind> tool)
{
    if (!tool)
        return false;
    switch (*tool) {
    case AnnotationKind::highlight:
    case AnnotationKind::box:
    case AnnotationKind::circle:
    case AnnotationKind::spotlight:
    case AnnotationKind::popOut:
    case AnnotationKind::redact:
        return true;
    default:
        return false;
    }
}

// Settles the text mark to snap to first, then the hover point, then the over flag, as the later
// ones depend on the earlier. A snap clears m_hoverPoint and leaves the flag false;
// refreshHoveredElement reads both and finds no element then.
void EditorModel::refreshHover()
{
    const std::optional<Point> canvasPoint = m_style.backgroundOn ? m_hoverCanvasPoint : std::nullopt;
    const std::optional<Annotation> snap
        = m_tool == AnnotationKind::highlight ? textMarkUnderPointer(m_hoverShotPoint, canvasPoint) : std::nullopt;
    const std::optional<QUuid> snapID = snap ? std::optional(snap->id) : std::nullopt;
    if (m_snapMarkID != snapID)
        setSnapMarkID(snapID);
    const bool overCanvasMark = canvasPoint && isPointerOverMark(MarkSpace::canvas, *canvasPoint);
    m_hoverPoint = overCanvasMark || snap ? std::nullopt : m_hoverShotPoint;
    bool over = false;
    if (!snap)
        over = overCanvasMark || (m_hoverPoint && isPointerOverMark(MarkSpace::shot, *m_hoverPoint));
    if (m_pointerOverAnnotation != over)
        setPointerOverAnnotation(over);
}

void EditorModel::refreshHoveredElement(bool resetLevels)
{
    // m_innermostID is not updated on this way out, so coming back to the same element does not
    // reset the parent levels.
    if (!isElementTargeting(m_tool) || m_draftRect || m_pointerOverAnnotation || !m_hoverPoint) {
        if (m_hovered)
            setHovered(std::nullopt);
        return;
    }
    Point p = *m_hoverPoint;
    // A pop-out shows its spot enlarged by s about its centre: the pointer over the enlargement
    // points at the shot spot shown there.
    const std::optional<Annotation> popOut = m_tool == AnnotationKind::popOut ? std::nullopt : popOutMarkAt(p);
    const double s = popOut && popOut->popOut ? popOut->popOut->scale : 1.1;
    const Point c = popOut ? popOut->frame.center() : Point {};
    // The inverse of the enlargement: with centre 0.5 and scale 2, a pointer at 0.7 looks up the
    // element at 0.6.
    if (popOut)
        p = c + (p - c) * (1 / s);

    const std::optional<UIElementSnapshot> innermost = UIElementSnapshot::elementAtPoint(m_capture.elements, p, 0);
    const std::optional<int> innermostID = innermost ? std::optional(innermost->id) : std::nullopt;
    // Compared before m_innermostID is overwritten below. Levels climbed from one element do not
    // carry over to another, but changeParentLevels passes false so that the level it has just set
    // survives.
    if (resetLevels && innermostID != m_innermostID)
        setParentLevels(0);
    m_innermostID = innermostID;
    const int levels = m_parentLevels + (m_optionHeld ? 1 : 0);
    std::optional<UIElementSnapshot> target = innermost;
    if (innermost && levels > 0)
        target = UIElementSnapshot::climbed(m_capture.elements, *innermost, levels);
    // Back the other way, so the frame lies over the enlarged picture: with centre 0.5 and scale
    // 2, an element from 0.55 to 0.65 becomes 0.6 to 0.8.
    if (popOut && target) {
        const Rect& f = target->frame;
        target->frame = Rect(c.x + (f.minX() - c.x) * s, c.y + (f.minY() - c.y) * s, f.width() * s, f.height() * s);
    }
    if (m_hovered != target)
        setHovered(std::move(target));
}

void EditorModel::changeParentLevels(int delta)
{
    setParentLevels(std::clamp(m_parentLevels + delta, 0, maxParentLevels));
    refreshHoveredElement(false);
}

Rect EditorModel::markBounds(const Annotation& mark) const
{
    const Size space = spaceSize(mark.isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    // Written as negations so that a NaN size is caught as well as zero, since grown divides by
    // it.
    if (!(space.width > 0) || !(space.height > 0))
        return mark.frame;
    switch (mark.kind) {
    case AnnotationKind::arrow:
    case AnnotationKind::pencil:
        return grown(mark.frame, AnnotationRenderer::strokeWidth(mark.weight), space);
    case AnnotationKind::box:
    case AnnotationKind::circle:
        // An upright box or circle grows by 5.5, 7 or 9.5 points by weight; a turned one takes its
        // rotated bounds and a flat 3.
        if (mark.effectiveRotation() == 0)
            return grown(mark.frame, byWeight(mark.weight, 5.5, 7, 9.5), space);
        return grown(AnnotationHitTester::rotatedBounds(mark, space.width, space.height), 3, space);
    case AnnotationKind::popOut:
        return enlargement(mark);
    case AnnotationKind::step:
    case AnnotationKind::text:
        return AnnotationHitTester::rotatedBounds(mark, space.width, space.height);
    case AnnotationKind::magnifier:
        if (!mark.source)
            return mark.frame;
        // Away from its source, a magnifier covers both rects. In place, the frame gives just the
        // size and the source's centre the position, so the frame's own origin is ignored.
        if (!mark.isInPlaceMagnifier())
            return mark.frame.united(*mark.source);
        return Rect(mark.source->midX() - mark.frame.width() / 2, mark.source->midY() - mark.frame.height() / 2,
            mark.frame.width(), mark.frame.height());
    default:
        return mark.frame;
    }
}

std::optional<Annotation> EditorModel::textMarkUnderPointer(std::optional<Point> shotPoint,
    std::optional<Point> canvasPoint) const
{
    // The text mark being edited is passed over, so another one beneath it can still be found.
    const QUuid* edited = m_textDraft && m_textDraft->replacing ? &*m_textDraft->replacing : nullptr;
    const std::pair<MarkSpace, std::optional<Point>> candidates[] {
        { MarkSpace::canvas, m_style.backgroundOn ? canvasPoint : std::nullopt },
        { MarkSpace::shot, shotPoint },
    };
    for (const auto& [space, point] : candidates) {
        if (!point)
            continue;
        const Size size = spaceSize(space);
        const bool onCanvas = space == MarkSpace::canvas;
        for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it)
            if (it->kind == AnnotationKind::text && it->isOnCanvas() == onCanvas && (!edited || it->id != *edited)
                && AnnotationHitTester::topmostAnnotation(std::span(&*it, 1), *point, size.width, size.height))
                return *it;
    }
    return std::nullopt;
}

bool EditorModel::isPointerOverMark(MarkSpace space, Point point) const
{
    const Size size = spaceSize(space);
    // A handle can be hit from outside its mark's body, and it counts even when the active tool
    // filters that mark out of topmostHittable.
    if (const std::optional<Annotation> selected = selectedAnnotation();
        selected && selected->isOnCanvas() == (space == MarkSpace::canvas) && selectedHandleAt(point, size))
        return true;
    return topmostHittable(space, point, size) != nullptr;
}

// Tests the enlarged rect, so the margin the enlargement adds counts too. The active tool plays no
// part here.
std::optional<Annotation> EditorModel::popOutMarkAt(Point point) const
{
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it)
        if (!it->isOnCanvas() && it->kind == AnnotationKind::popOut && enlargement(*it).contains(point))
            return *it;
    return std::nullopt;
}

}
