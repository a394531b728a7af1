// Undo: every user step records the complete list of marks it replaced; only marks are undoable.
#include "editor/EditorModel.h"

#include "model/AttachedMarks.h"

#include <QSet>
#include <algorithm>

namespace pixoranda {

namespace {

// The draft of a text whose step was redone beneath it: what it still has as the text had it
// before follows the text as redone, so that finishing it keeps the step; what the user changed
// in it stays.
TextDraft followingRedone(TextDraft draft, const Annotation& before, const Annotation& after)
{
    if (draft.point == before.frame.origin)
        draft.point = after.frame.origin;
    if (draft.tip == before.tip)
        draft.tip = after.tip;
    if (draft.color == before.color)
        draft.color = after.color;
    if (draft.style == before.textStyle.value_or(TextStyle {}))
        draft.style = after.textStyle.value_or(TextStyle {});
    if (draft.onCanvas == before.isOnCanvas())
        draft.onCanvas = after.isOnCanvas();
    return draft;
}

}

void EditorModel::setAnnotations(std::vector<Annotation> marks)
{
    m_annotations = std::move(marks);
    notifyMarksChanged();
}

void EditorModel::notifyMarksChanged()
{
    if (m_moveStart)
        m_live->bumpTick();
    else
        emit changed();
}

void EditorModel::pushUndo(std::vector<Annotation> snapshot)
{
    m_undoStack.push_back(std::move(snapshot));
    if (m_undoStack.size() > std::size_t(undoLimit))
        m_undoStack.erase(m_undoStack.begin(), m_undoStack.end() - undoLimit);
}

void EditorModel::showMarks(std::vector<Annotation> marks)
{
    setAnnotations(renumberSteps(syncAttachedMarks(*this, std::move(marks))));
    refreshHover();
    rerender();
    publishLive();
}

void EditorModel::settleMarks()
{
    // A drag rebuilds the marks from the press at every step and would revert what comes next.
    endDrag();
    commitTextDraft(false);
}

std::vector<Annotation> EditorModel::settled(std::vector<Annotation> marks)
{
    endDrag();
    if (!m_textDraft)
        return marks;
    const std::optional<QUuid> edited = m_textDraft->replacing;
    QSet<QUuid> before;
    for (const Annotation& mark : m_annotations)
        before.insert(mark.id);
    commitTextDraft(false);
    // `marks` was made while the draft was open, from the marks as they were before it.
    if (edited) {
        const auto committed = std::ranges::find(m_annotations, *edited, &Annotation::id);
        if (committed == m_annotations.end())
            std::erase_if(marks, [&](const Annotation& mark) { return mark.id == *edited; });
        else
            for (Annotation& mark : marks)
                if (mark.id == *edited)
                    mark = *committed;
    }
    for (const Annotation& mark : m_annotations)
        if (!before.contains(mark.id))
            marks.push_back(mark); // the draft's new text
    return marks;
}

void EditorModel::commitAnnotations(std::vector<Annotation> marks)
{
    marks = settled(std::move(marks));
    pushUndo(m_annotations);
    m_redoStack.clear();
    showMarks(std::move(marks));
}

void EditorModel::restoreSnapshot(std::vector<std::vector<Annotation>>& from, std::vector<std::vector<Annotation>>& to)
{
    if (from.empty())
        return;
    std::vector<Annotation> snapshot = std::move(from.back());
    from.pop_back();
    to.push_back(m_annotations);
    showMarks(std::move(snapshot));
}

void EditorModel::undo()
{
    // What is being typed is an edit of its own, undone first: redo brings the words back.
    settleMarks();
    restoreSnapshot(m_undoStack, m_redoStack);
}

void EditorModel::redo()
{
    // Beneath the text being typed, which stays open with its words: committing them first would
    // be a new edit, and a new edit leaves nothing to redo. Its commit later applies the words to
    // the text as redone, or keeps them as a new text should the redone marks not hold it.
    endDrag();
    const auto editedText = [this]() -> std::optional<Annotation> {
        if (!m_textDraft || !m_textDraft->replacing)
            return std::nullopt;
        const auto found = std::ranges::find(m_annotations, *m_textDraft->replacing, &Annotation::id);
        return found == m_annotations.end() ? std::nullopt : std::optional(*found);
    };
    const std::optional<Annotation> before = editedText();
    restoreSnapshot(m_redoStack, m_undoStack);
    const std::optional<Annotation> after = editedText();
    if (before && after && before != after)
        setTextDraft(followingRedone(*m_textDraft, *before, *after));
}

std::vector<Annotation> EditorModel::renumberSteps(std::vector<Annotation> marks)
{
    std::int64_t number = 0;
    for (Annotation& mark : marks)
        if (mark.kind == AnnotationKind::step)
            mark.number = ++number;
    return marks;
}

std::optional<Annotation> EditorModel::selectedAnnotation() const
{
    if (!m_selectedID)
        return std::nullopt;
    const auto found = std::ranges::find(m_annotations, *m_selectedID, &Annotation::id);
    if (found == m_annotations.end())
        return std::nullopt;
    return *found;
}

void EditorModel::removeMark(const QUuid& id)
{
    std::vector<Annotation> kept;
    kept.reserve(m_annotations.size());
    std::ranges::copy_if(m_annotations, std::back_inserter(kept), [&](const Annotation& mark) { return mark.id != id; });
    commitAnnotations(std::move(kept));
}

void EditorModel::recordStyleEdit(std::vector<Annotation> marks, const QUuid& id)
{
    marks = settled(std::move(marks));
    const Clock::TimePoint now = m_platform.clock.now();
    const bool continuesRun = m_styleEdit && m_styleEdit->id == id && now - m_styleEdit->time < styleEditWindow
        && !m_undoStack.empty() && m_undoStack.back() == m_styleEdit->before;
    if (!continuesRun) {
        std::vector<Annotation> before = m_annotations;
        commitAnnotations(std::move(marks));
        m_styleEdit = StyleEdit { id, now, std::move(before) };
        return;
    }
    // Still one step: what redo held belongs to a history this edit has left.
    m_redoStack.clear();
    showMarks(std::move(marks));
    m_styleEdit->time = now;
}

}
