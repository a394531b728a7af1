// Clicks: what a click that is not a drag selects, edits or creates, by tool.
#include "editor/EditorModel.h"

#include "platform/Preferences.h"

namespace pixoranda {

bool EditorModel::deselect()
{
    if (m_textDraft) {
        commitTextDraft(false);
        return true;
    }
    const bool hadSelection = selectedAnnotation().has_value() || m_shotSelected;
    setSelectedID(std::nullopt);
    if (m_shotSelected)
        setShotSelected(false);
    return hadSelection;
}

void EditorModel::handleClick(int clickCount, MarkSpace space, Point point)
{
    // A click while a text is edited only ends the editing.
    if (m_textDraft) {
        commitTextDraft(false);
        return;
    }
    m_activeSpace = space;
    if (m_tool == AnnotationKind::highlight) {
        const std::optional<Point> shotPoint = space == MarkSpace::shot ? std::optional(point) : std::nullopt;
        const std::optional<Point> canvasPoint = space == MarkSpace::canvas ? std::optional(point) : std::nullopt;
        if (const std::optional<Annotation> text = textMarkUnderPointer(shotPoint, canvasPoint)) {
            toggleTextHighlight(text->id);
            return;
        }
    }
    if (clickCount >= 2) {
        if (const Annotation* hit = topmostMark(space, point)) {
            const Annotation host = hostMark(*hit);
            if (host.kind == AnnotationKind::text) {
                setSelectedID(host.id);
                editTextMark(host);
                return;
            }
        }
    }
    if (const Annotation* hit = topmostHittable(space, point, spaceSize(space))) {
        setSelectedID(hostMark(*hit).id);
        return;
    }
    // An area mark of another kind under the click is drawn over, not hit: it drops the selection.
    if (m_tool && topmostMark(space, point)) {
        setSelectedID(std::nullopt);
        if (m_shotSelected)
            setShotSelected(false);
    }
    if (!m_tool && space == MarkSpace::shot && m_style.backgroundOn && !selectedAnnotation() && !m_textDraft) {
        if (!m_shotSelected)
            setShotSelected(true);
        return;
    }
    // A click on empty space while something is selected only deselects; the next click acts.
    if (deselect())
        return;
    m_activeSpace = space;
    if (!m_tool)
        return;
    if (isElementTargeting(m_tool)) {
        elementClick(space, point);
        return;
    }
    switch (*m_tool) {
    case AnnotationKind::step:
        stepClick(point);
        break;
    case AnnotationKind::magnifier:
        magnifierClick(point);
        break;
    case AnnotationKind::text: {
        TextDraft draft;
        draft.point = point;
        draft.style = rememberedTextStyle();
        if (m_customColorHex)
            draft.style.colorHex = m_customColorHex;
        draft.color = m_color;
        draft.onCanvas = space == MarkSpace::canvas;
        setTextDraft(draft);
        break;
    }
    default:
        break; // arrows and pencil strokes are only drawn by dragging
    }
}

void EditorModel::editTextMark(const Annotation& text)
{
    setSelectedID(text.id);
    TextDraft draft;
    draft.point = text.frame.origin;
    draft.text = text.text.value_or(QString());
    draft.replacing = text.id;
    draft.tip = text.tip;
    draft.style = text.textStyle.value_or(TextStyle {});
    draft.color = text.color;
    draft.onCanvas = text.isOnCanvas();
    setTextDraft(draft);
    rerender();
}

}
