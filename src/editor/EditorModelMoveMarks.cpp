// Dragging existing marks: the press that picks what moves, the pictures a drag draws from, the
// steps, the release that records one undo step, and the numeric rotation of the inspector.
#include "editor/EditorModel.h"

#include "model/AttachedMarks.h"
#include "render/AnnotationRenderer.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

using Kind = AnnotationKind;

// Marks that dim everything outside them: while one moves, all of them are drawn again over a
// backdrop of the rest.
bool dimsWholeShot(const Annotation& mark)
{
    return mark.kind == Kind::spotlight || (mark.kind == Kind::popOut && (!mark.popOut || mark.popOut->dimsRest));
}

// Marks whose picture shows what lies under them, so moving them means drawing them again.
bool showsWhatIsUnder(Kind kind) { return kind == Kind::magnifier || kind == Kind::popOut; }

QSet<QUuid> idsOf(const std::vector<Annotation>& marks)
{
    QSet<QUuid> ids;
    for (const Annotation& mark : marks)
        ids.insert(mark.id);
    return ids;
}

std::vector<Annotation> without(const std::vector<Annotation>& marks, const QSet<QUuid>& ids)
{
    std::vector<Annotation> kept;
    kept.reserve(marks.size());
    std::ranges::copy_if(marks, std::back_inserter(kept), [&](const Annotation& mark) { return !ids.contains(mark.id); });
    return kept;
}

std::optional<DragSprite> movedSprite(std::optional<DragSprite> sprite, const Rect& start, Size translation)
{
    if (sprite)
        sprite->frame = start.offsetBy(translation.width, translation.height);
    return sprite;
}

}

bool EditorModel::beginDrag(MarkSpace space, Point point)
{
    commitTextDraft(false);
    // A press always comes after the release of the previous gesture; should one be missed, that
    // drag still ends as one undo step instead of being lost under the new one.
    endDrag();
    const Size size = spaceSize(space);
    const std::optional<Annotation> selected = selectedAnnotation();
    const bool selectedHere = selected && selected->isOnCanvas() == (space == MarkSpace::canvas);
    if (selectedHere) {
        if (const std::optional<AnnotationHitTester::HandleKind> handle = selectedHandleAt(point, size)) {
            m_dragHandle = handle;
            m_moveStart = m_annotations;
            buildDragPreview();
            return true;
        }
    }
    std::optional<Annotation> mark;
    if (selectedHere && selectedBoxContains(*selected, point))
        mark = selected;
    else if (const Annotation* hit = topmostHittable(space, point, size))
        mark = hostMark(*hit);
    if (!mark) {
        setSelectedID(std::nullopt);
        return false;
    }
    setSelectedID(mark->id);
    m_dragHandle.reset();
    m_dragPart = AnnotationHitTester::magnifierPart(*mark, point, size.width, size.height);
    m_moveStart = m_annotations;
    buildDragPreview();
    return true;
}

void EditorModel::buildDragPreview()
{
    const std::optional<Annotation> mark = selectedAnnotation();
    if (!mark)
        return;
    const std::vector<Annotation> group = attachmentGroup(mark->id);
    if (mark->isOnCanvas()) {
        m_canvasDragID = mark->id;
        m_canvasLayersKey.reset();
        m_canvasGrowth.reset(); // layers drawn for the marks as they were would be dropped anyway
        // Not published: the sprite below redraws the canvas, and a change signal would have the
        // debounced refresh build these layers a second time.
        m_canvasLayers = buildCanvasLayers();
        m_live->setCanvasSpriteMultiplies(mark->kind == Kind::highlight);
        std::optional<DragSprite> sprite = renderCanvasSprite(group);
        m_spriteStartFrame = sprite ? std::optional(sprite->frame) : std::nullopt;
        m_live->setCanvasSprite(std::move(sprite));
        return;
    }
    const PreviewSource& source = previewSource();
    const std::vector<Annotation> marks = marksInSpace(MarkSpace::shot);
    QSet<QUuid> live;
    if (dimsWholeShot(*mark)) {
        for (const Annotation& other : marks)
            if (other.id == mark->id || other.kind == Kind::spotlight || other.kind == Kind::popOut)
                live.insert(other.id);
    } else {
        live = idsOf(group);
    }
    if (dimsWholeShot(*mark)) {
        // No sprite: each step draws the dimming marks again over this backdrop.
        QImage base = AnnotationRenderer::flatten(source.image, without(marks, live), previewPixelated(), std::nullopt,
            source.scale)
                          .value_or(source.image);
        m_dragPreview = DragPreview { std::move(base), source.scale, std::nullopt, std::move(live) };
        return;
    }
    // Released at the end of the drag, so that the next press redraws this picture in place.
    const QImage base = m_dragBackdrop.update(source.image, without(marks, live), source.scale,
        windowCorners(source.image.size()));
    m_dragPreview = DragPreview { base, source.scale, previewPixelated(), std::move(live) };
    m_live->setRendered(base);
    std::optional<DragSprite> sprite = renderShotSprite(group);
    m_spriteStartFrame = sprite ? std::optional(sprite->frame) : std::nullopt;
    m_live->setSprite(std::move(sprite));
}

void EditorModel::continueDrag(Size translation, Qt::KeyboardModifiers modifiers)
{
    if (!m_moveStart || !m_selectedID)
        return;
    const Size size = spaceSize(m_activeSpace);
    QSet<QUuid> attached;
    for (const Annotation& mark : *m_moveStart)
        if (mark.attachedTo == m_selectedID)
            attached.insert(mark.id);
    std::vector<Annotation> marks;
    marks.reserve(m_moveStart->size());
    for (const Annotation& mark : *m_moveStart)
        marks.push_back(dragStep(mark, translation, size, attached, modifiers));
    // A handle reshapes the text its highlights take their bounds from.
    if (m_dragHandle && !attached.isEmpty())
        marks = syncAttachedMarks(*this, std::move(marks));
    setAnnotations(std::move(marks));
    redrawDragStep(translation);
}

void EditorModel::redrawDragStep(Size translation)
{
    if (m_canvasDragID && m_selectedID) {
        const auto current = std::ranges::find(m_annotations, *m_selectedID, &Annotation::id);
        const bool found = current != m_annotations.end();
        const bool showsOutput = found
            && (current->kind == Kind::popOut || current->kind == Kind::redact || current->kind == Kind::magnifier);
        if (m_spriteStartFrame && !m_dragHandle && !showsOutput) {
            if (m_live->canvasSprite())
                m_live->setCanvasSprite(movedSprite(m_live->canvasSprite(), *m_spriteStartFrame, translation));
        } else if (found && showsWhatIsUnder(current->kind)) {
            scheduleMainHop(m_spriteRedrawScheduled, &EditorModel::redrawDragSprite);
        } else if (found) {
            m_live->setCanvasSprite(renderCanvasSprite(attachmentGroup(*m_selectedID)));
        }
        return;
    }
    if (m_live->sprite() && m_spriteStartFrame) {
        const std::optional<Annotation> mark = selectedAnnotation();
        if (m_dragHandle || (mark && showsWhatIsUnder(mark->kind)))
            scheduleMainHop(m_spriteRedrawScheduled, &EditorModel::redrawDragSprite);
        else
            m_live->setSprite(movedSprite(m_live->sprite(), *m_spriteStartFrame, translation));
        return;
    }
    if (m_dragPreview)
        scheduleMainHop(m_dragFrameScheduled, &EditorModel::redrawDragFrame);
}

void EditorModel::scheduleMainHop(bool& scheduled, void (EditorModel::*redraw)())
{
    if (scheduled)
        return;
    scheduled = true;
    // Queued with the model as context: it runs after the current event, and never once the
    // model is gone.
    QMetaObject::invokeMethod(this, [this, redraw] { (this->*redraw)(); }, Qt::QueuedConnection);
}

void EditorModel::redrawDragFrame()
{
    m_dragFrameScheduled = false;
    if (!m_dragPreview)
        return;
    const DragPreview& preview = *m_dragPreview;
    std::vector<Annotation> live;
    std::ranges::copy_if(m_annotations, std::back_inserter(live),
        [&](const Annotation& mark) { return preview.liveIDs.contains(mark.id); });
    m_live->setRendered(
        AnnotationRenderer::flatten(preview.base, live, preview.pixelated, std::nullopt, preview.scale)
            .value_or(preview.base));
}

void EditorModel::redrawDragSprite()
{
    m_spriteRedrawScheduled = false;
    if (!m_moveStart || !m_selectedID)
        return;
    if (m_canvasDragID)
        m_live->setCanvasSprite(renderCanvasSprite(attachmentGroup(*m_selectedID)));
    else if (m_live->sprite())
        m_live->setSprite(renderShotSprite(attachmentGroup(*m_selectedID)));
}

void EditorModel::endDrag()
{
    if (!m_moveStart)
        return;
    std::vector<Annotation> before = std::move(*m_moveStart);
    m_moveStart.reset();
    m_dragHandle.reset();
    m_dragPart.reset();
    handEmptied();
    if (m_canvasDragID) {
        m_canvasDragID.reset();
        m_canvasLayersKey.reset();
        refreshCanvasLayers();
        m_live->setCanvasSprite(std::nullopt);
        m_spriteStartFrame.reset();
    }
    if (m_dragPreview) {
        m_dragPreview.reset();
        m_spriteStartFrame.reset();
        renderShot();
        m_live->setSprite(std::nullopt);
        m_live->setRendered(std::nullopt);
    }
    // The rest of the window sees the final marks and picture.
    emit changed();
    if (m_annotations == before)
        return;
    pushUndo(std::move(before));
    m_redoStack.clear();
    publishLive();
}

void EditorModel::setRotation(double degrees)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || !selected->isRotatable())
        return;
    const double r = normalizedRotation(degrees);
    if (r == selected->effectiveRotation())
        return;
    Annotation turned = *selected;
    turned.rotation = r == 0 ? std::nullopt : std::optional(r);
    recordStyleEdit(replacing(turned), turned.id);
}

}
