// Text highlights: a highlighter mark attached to a text, standing right before it in the list.
#include "editor/EditorModel.h"

#include "model/HexColor.h"

#include <algorithm>

namespace pixoranda {

// Returns a copy that callers may change and pass to replacing. An id with no highlight attached,
// including that of a mark that is not a text, gives nullopt.
std::optional<Annotation> EditorModel::highlightMark(const QUuid& textID) const
{
    const auto found = std::ranges::find_if(m_annotations, [&](const Annotation& mark) {
        return mark.kind == AnnotationKind::highlight && mark.attachedTo == textID;
    });
    return found == m_annotations.end() ? std::nullopt : std::optional(*found);
}

void EditorModel::toggleTextHighlight(const QUuid& textID)
{
    const auto text = std::ranges::find(m_annotations, textID, &Annotation::id);
    if (text == m_annotations.end() || text->kind != AnnotationKind::text)
        return;
    std::vector<Annotation> marks = m_annotations;
    if (const std::optional<Annotation> existing = highlightMark(textID)) {
        std::erase_if(marks, [&](const Annotation& mark) { return mark.id == existing->id; });
    } else {
        // A white marker would not show on a light page.
        Annotation highlight = Annotation::make(AnnotationKind::highlight, text->frame,
            m_color == AnnotationColor::white ? AnnotationColor::yellow : m_color);
        highlight.colorHex = m_customColorHex;
        highlight.attachedTo = textID;
        // The position is measured in m_annotations but holds in the copy, which is still
        // identical here. A text at index 2 gets its highlight at 2 and moves to 3 itself.
        marks.insert(marks.begin() + (text - m_annotations.begin()), highlight);
    }
    commitAnnotations(std::move(marks));
    // Set after the commit, because settling an open draft on the way clears the selection.
    setSelectedID(textID);
}

void EditorModel::setHighlightColor(AnnotationColor color)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return;
    std::optional<Annotation> highlight = highlightMark(selected->id);
    // The same palette colour still counts as a change while a custom colour is set, so picking it
    // again removes the custom one.
    if (!highlight || (highlight->color == color && !highlight->colorHex))
        return;
    highlight->color = color;
    highlight->colorHex.reset();
    commitAnnotations(replacing(*highlight));
}

void EditorModel::setHighlightCustomColor(const Color& color)
{
    const QString hex = hexString(color);
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return;
    std::optional<Annotation> highlight = highlightMark(selected->id);
    if (!highlight || highlight->colorHex == hex)
        return;
    highlight->colorHex = hex;
    // Recorded under the highlight's id, so a run of colour steps becomes one undo step, separate
    // from a run of edits to the text itself.
    recordStyleEdit(replacing(*highlight), highlight->id);
}

// Lets a click on an attached mark act on the mark it belongs to. If that one is no longer in the
// list, the mark stands for itself.
Annotation EditorModel::hostMark(const Annotation& mark) const
{
    if (!mark.attachedTo)
        return mark;
    const auto found = std::ranges::find(m_annotations, *mark.attachedTo, &Annotation::id);
    return found == m_annotations.end() ? mark : *found;
}

}
