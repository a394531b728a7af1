// The in-place text draft: its commit into the mark list and the text style it is typed in.
#include "editor/EditorModel.h"

#include "platform/Preferences.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

bool isText(const std::optional<Annotation>& mark) { return mark && mark->kind == AnnotationKind::text; }

}

// Edits a copy, because commitAnnotations and recordStyleEdit take the new list while
// m_annotations still holds the old one, which becomes the undo snapshot. An id that is not in the
// list gives back an unchanged copy.
std::vector<Annotation> EditorModel::replacing(const Annotation& mark) const
{
    std::vector<Annotation> marks = m_annotations;
    for (Annotation& existing : marks)
        if (existing.id == mark.id)
            existing = mark;
    return marks;
}

// Does nothing without an open draft, so settling code can call it freely. Emptied words remove
// the edited mark, and a new text left blank adds nothing to the undo history.
void EditorModel::commitTextDraft(bool select)
{
    if (!m_textDraft)
        return;
    const TextDraft draft = *m_textDraft;
    // Resolved while the draft is still open: draftColor reads m_textDraft and would fall back to
    // the palette colour once it is cleared.
    const AnnotationColor color = draftColor();
    // Cleared before any commit below, since commitAnnotations settles an open draft by calling
    // this method again.
    setTextDraft(std::nullopt);
    setSelectedID(std::nullopt);
    const QString words = draft.text.trimmed();
    const auto found = draft.replacing ? std::ranges::find(m_annotations, *draft.replacing, &Annotation::id)
                                       : m_annotations.end();

    // A new text, or one whose mark went while it was edited: the words typed are kept as a text.
    if (found == m_annotations.end()) {
        if (words.isEmpty()) {
            if (draft.replacing)
                rerender();
            return;
        }
        const Annotation text = draftTextMark(draft, words, color);
        std::vector<Annotation> marks = m_annotations;
        marks.push_back(text);
        commitAnnotations(std::move(marks));
        if (select)
            setSelectedID(text.id);
        return;
    }
    // A copy, because removing or committing replaces m_annotations and leaves the iterator
    // dangling.
    const Annotation original = *found;
    if (words.isEmpty()) {
        removeMark(original.id);
        return;
    }
    const Annotation updated = draftUpdatedMark(original, draft, words, color);
    // An edit that changed nothing records no undo step and keeps the redo history. The redraw
    // that a commit brings with it is then asked for here.
    if (updated == original)
        rerender();
    else
        commitAnnotations(replacing(updated));
    if (select)
        setSelectedID(original.id);
}

Annotation EditorModel::draftTextMark(const TextDraft& draft, const QString& words, AnnotationColor color) const
{
    Annotation text = Annotation::make(AnnotationKind::text, Rect(draft.point, Size {}), color);
    text.text = words;
    text.wrapWidth = maxTextWidth(draft.onCanvas ? MarkSpace::canvas : MarkSpace::shot, draft.point.x);
    text.textStyle = draft.style;
    if (draft.onCanvas)
        text.onCanvas = true;
    return text;
}

// Starts from the original so that its id survives, by which replacing finds the mark to swap.
Annotation EditorModel::draftUpdatedMark(const Annotation& original, const TextDraft& draft, const QString& words,
    AnnotationColor color) const
{
    Annotation updated = original;
    updated.text = words;
    updated.color = color;
    updated.textStyle = draft.style;
    // New words are wrapped afresh; the same words keep a width the user may have set by resizing.
    if (original.text != words)
        updated.wrapWidth = maxTextWidth(original.isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot, draft.point.x);
    return updated;
}

// The draft's own colour wins, then that of the mark being edited, then the palette colour.
AnnotationColor EditorModel::draftColor() const
{
    if (!m_textDraft)
        return m_color;
    if (m_textDraft->color)
        return *m_textDraft->color;
    if (m_textDraft->replacing) {
        const auto found = std::ranges::find(m_annotations, *m_textDraft->replacing, &Annotation::id);
        if (found != m_annotations.end())
            return found->color;
    }
    return m_color;
}

bool EditorModel::isTextActive() const { return m_textDraft || isText(selectedAnnotation()); }

TextStyle EditorModel::currentTextStyle() const
{
    if (m_textDraft)
        return m_textDraft->style;
    if (const std::optional<Annotation> selected = selectedAnnotation(); isText(selected))
        return selected->textStyle.value_or(TextStyle {});
    return rememberedTextStyle();
}

AnnotationColor EditorModel::textColor() const
{
    if (m_textDraft)
        return draftColor();
    // Any selected mark gives its colour here, not only a text, unlike currentTextStyle.
    if (const std::optional<Annotation> selected = selectedAnnotation())
        return selected->color;
    return m_color;
}

void EditorModel::setTextStyle(TextStyle style)
{
    // Rounded to a whole size first, so 17.6 becomes 18 before the limits apply.
    style.size = std::clamp(std::round(style.size), TextStyle::smallestSize, TextStyle::largestSize);
    if (m_textDraft) {
        if (m_textDraft->style == style)
            return;
        TextDraft draft = *m_textDraft;
        draft.style = style;
        // No undo step yet: the style reaches the mark list together with the words when the draft
        // is committed.
        setTextDraft(draft);
        rememberTextStyle(style);
        return;
    }
    const std::optional<Annotation> selected = selectedAnnotation();
    // A text without a stored style counts as having the default one, so choosing the default for
    // it changes nothing.
    if (!isText(selected) || selected->textStyle.value_or(TextStyle {}) == style)
        return;
    Annotation restyled = *selected;
    restyled.textStyle = style;
    // Quick successive edits of the same mark, such as slider steps, merge into one undo step.
    recordStyleEdit(replacing(restyled), restyled.id);
    rememberTextStyle(style);
}

void EditorModel::deleteText()
{
    if (m_textDraft) {
        const std::optional<QUuid> edited = m_textDraft->replacing;
        // Dropped, not committed: removeMark commits a list, and a draft still open then would
        // first be written as an edit of its own. The id was copied above because it goes with the
        // draft.
        setTextDraft(std::nullopt);
        setSelectedID(std::nullopt);
        if (edited)
            removeMark(*edited);
        else
            rerender();
        return;
    }
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!isText(selected))
        return;
    setSelectedID(std::nullopt);
    removeMark(selected->id);
}

}
