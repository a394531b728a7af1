// The canvas's pointer handling: one gesture serves every click and drag. The first movement
// beyond 4 points decides once what the gesture does; each later step goes by that decision.
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "model/QtConversions.h"

#include <QApplication>
#include <QMouseEvent>
#include <cmath>

namespace pixoranda {

namespace {

// The distance is measured in a straight line in view points, and exactly 4 still counts as a
// click: 3 across and 4 down make 5, which is a drag.
constexpr double dragThreshold = 4;

}

// Only records where the gesture begins and which click of a series it is. Whether it clicks,
// moves or draws is left to dragChanged and endGesture.
void ScreenshotCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Point at = fromQt(event->position());
    // This comes before the count below, because a stale press that never moved far ends as a
    // click and becomes the new m_lastClick.
    if (m_press) // the last press never saw its release
        endGesture(m_press->last);
    // Qt reports double clicks but no triple ones: the count is ours.
    const bool repeats = m_lastClick && m_lastClick->timer.elapsed() <= QApplication::doubleClickInterval()
        && at.distanceTo(m_lastClick->at) <= QApplication::startDragDistance();
    // The interval runs from the end of the previous click, where endGesture starts the timer, to
    // this press. Three quick clicks on one spot count 1, 2, 3, and a pause or a step aside starts
    // again at 1.
    const int count = repeats ? m_lastClick->count + 1 : 1;
    m_press = Press { at, at, count };
    event->accept();
}

// Qt delivers the second press of a double click as this event instead of a press, so it starts a
// gesture of its own here, with its own release.
void ScreenshotCanvas::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ScreenshotCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const Point at = fromQt(event->position());
    if (!m_press) {
        hoverAt(at);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
        endGesture(m_press->last);
        hoverAt(at);
        return;
    }
    // Kept up to date because a gesture whose release is lost ends at this point.
    m_press->last = at;
    dragChanged(at, event->modifiers());
}

// endGesture needs an open press, so a release that arrives after the gesture was already ended
// goes to the base class.
void ScreenshotCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endGesture(fromQt(event->position()));
}

void ScreenshotCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_press)
        return;
    m_model.setHoverShotPoint(std::nullopt);
    m_model.setHoverCanvasPoint(std::nullopt);
    refreshHoverState();
}

bool ScreenshotCanvas::event(QEvent* event)
{
    // A press whose release never comes (the window lost the pointer) ends where it last was,
    // so the model is never left in a drag.
    switch (event->type()) {
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        if (m_press)
            endGesture(m_press->last);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ScreenshotCanvas::hoverAt(Point at)
{
    m_model.setHoverShotPoint(m_placement.shotPoint(at));
    m_model.setHoverCanvasPoint(m_model.style().backgroundOn ? m_placement.canvasPoint(at) : std::nullopt);
    refreshHoverState();
}

void ScreenshotCanvas::refreshHoverState()
{
    m_model.refreshHover();
    m_model.refreshHoveredElement(true);
    updateCursor();
}

// Judges by where the press began, not by where the pointer is now, so a mark stays the one taken
// even though the pointer has already travelled past the threshold.
void ScreenshotCanvas::decideDrag(Point start)
{
    const CanvasPlacement& p = m_placement;
    std::optional<Point> shot;
    if (const std::optional<Point> q = p.unprojectedPoint(start)) {
        const Point u = unitPoint(p.fullImageRect, *q);
        // A drag may take a shot mark by a part that lies outside the shot picture.
        if (p.contentRect.contains(*q) || m_model.hitsMark(MarkSpace::shot, u))
            shot = u;
    }
    const std::optional<Point> canvas = p.canvasPoint(start);
    const std::optional<EditorModel::HitTarget> target = m_model.hitTarget(shot, canvas);
    m_dragSpace = target ? target->space : MarkSpace::shot;
    const std::optional<AnnotationKind> tool = m_model.tool();
    // beginDrag is asked only when there is a target, and a refusal falls through to the cases
    // below. Once it accepts, endGesture must call endDrag.
    if (target && m_model.beginDrag(target->space, target->point))
        m_dragMode = DragMode::moving;
    else if (!tool)
        m_dragMode = m_model.style().backgroundOn ? DragMode::shot : DragMode::ignored;
    else if (!drawsByDragging(*tool))
        m_dragMode = DragMode::ignored;
    else if (!target && !p.unprojectedPoint(start))
        m_dragMode = DragMode::ignored;
    else {
        // A draft that starts on no target is drawn in shot space, the default set above.
        m_model.setDraftSpace(m_dragSpace);
        m_dragMode = DragMode::drawing;
    }
}

void ScreenshotCanvas::dragChanged(Point location, Qt::KeyboardModifiers modifiers)
{
    const Point start = m_press->start;
    const Point translation = location - start;
    if (std::hypot(translation.x, translation.y) <= dragThreshold)
        return;
    if (m_dragMode == DragMode::undecided)
        decideDrag(start);
    // Both ends are converted in the space chosen at the start, and always from the press point,
    // so each step passes the whole shift so far rather than an increment.
    const Point s = m_placement.dragPoint(m_dragSpace, start);
    const Point c = m_placement.dragPoint(m_dragSpace, location);
    switch (m_dragMode) {
    case DragMode::moving:
        setCursor(Qt::ClosedHandCursor);
        m_model.continueDrag({ c.x - s.x, c.y - s.y }, modifiers);
        break;
    case DragMode::shot: {
        setCursor(Qt::ClosedHandCursor);
        // View distances are divided by the zoom: at zoom 2 a 30 point drag passes 15, and the 8
        // becomes 4, which is still 8 points on screen.
        const double zoom = m_placement.zoomScale;
        m_model.moveShot({ translation.x / zoom, translation.y / zoom }, 8 / zoom);
        break;
    }
    case DragMode::drawing:
        // The stroke is seeded with the press point so that the travel inside the threshold is not
        // missing from it. The first step therefore leaves two points, and each later one adds
        // one.
        if (m_model.tool() == AnnotationKind::pencil) {
            if (m_model.draftPoints().empty())
                m_model.setDraftPoints({ s });
            std::vector<Point> points = m_model.draftPoints();
            points.push_back(c);
            m_model.setDraftPoints(std::move(points));
        } else if (m_model.tool() == AnnotationKind::arrow) {
            m_model.setDraftPoints({ s, c });
        } else {
            // The size is signed: dragging from x 50 to x 20 gives a width of -30 with the origin
            // still at the press point.
            m_model.setDraftRect(Rect(s, Size { c.x - s.x, c.y - s.y }));
        }
        break;
    case DragMode::undecided:
    case DragMode::ignored:
        break;
    }
}

// Requires an open press. The press and mode are copied and cleared before the model is called, so
// an event that arrives meanwhile, such as the window hiding, cannot end the same gesture twice.
void ScreenshotCanvas::endGesture(Point location)
{
    const Press press = *m_press;
    m_press.reset();
    const DragMode mode = m_dragMode;
    m_dragMode = DragMode::undecided;
    const CanvasPlacement& p = m_placement;
    switch (mode) {
    // Still undecided means the pointer never passed the threshold, so this was a click.
    case DragMode::undecided: {
        m_lastClick = LastClick { location, press.clickCount, {} };
        m_lastClick->timer.start();
        const std::optional<Point> shot = p.shotPoint(location);
        const std::optional<Point> canvas = p.canvasPoint(location);
        const bool overMark = (shot && m_model.hitsMark(MarkSpace::shot, *shot)) || (canvas && m_model.hitsMark(MarkSpace::canvas, *canvas));
        if (!m_model.tool() && press.clickCount >= 2 && !overMark)
            m_model.recenterShot();
        const std::optional<EditorModel::HitTarget> target = m_model.hitTarget(shot, canvas);
        if (target)
            m_model.handleClick(press.clickCount, target->space, target->point);
        else
            m_model.deselect();
        break;
    }
    case DragMode::moving:
        m_model.endDrag();
        m_model.setHoverShotPoint(p.shotPoint(location));
        m_model.setHoverCanvasPoint(m_model.style().backgroundOn ? p.canvasPoint(location) : std::nullopt);
        m_model.refreshHover();
        m_model.refreshHoveredElement(true);
        // The closed hand was set during the drag without touching m_handCursorPushed, so the
        // cursor is first put back to what that flag says and then brought up to date.
        if (m_handCursorPushed)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        updateCursor();
        break;
    case DragMode::drawing:
        if (m_model.tool() == AnnotationKind::arrow || m_model.tool() == AnnotationKind::pencil)
            m_model.finishPointsDraft(m_model.draftPoints());
        else
            m_model.finishRectDraft();
        break;
    case DragMode::shot:
        if (m_model.shotDragStart())
            m_model.endShotDrag();
        unsetCursor();
        break;
    case DragMode::ignored:
        break;
    }
}

}
