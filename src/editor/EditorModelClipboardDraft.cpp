// What a copy shows while a text is being typed: the marks as if the draft were committed, the
// draft itself left open (the window may have lost focus only to one of its own popovers).
#include "editor/EditorModel.h"

#include <algorithm>

namespace pixoranda {

std::vector<Annotation> EditorModel::marksWithDraftCommitted() const
{
    if (!m_textDraft)
        return m_annotations;
    const TextDraft& draft = *m_textDraft;
    const QString words = draft.text.trimmed();
    std::vector<Annotation> marks = m_annotations;
    if (!draft.replacing) {
        if (!words.isEmpty())
            marks.push_back(draftTextMark(draft, words, draftColor()));
        return marks;
    }
    const auto edited = std::ranges::find(marks, *draft.replacing, &Annotation::id);
    if (edited == marks.end())
        return marks;
    if (words.isEmpty()) {
        std::erase_if(marks, [&](const Annotation& mark) { return mark.id == *draft.replacing; });
        return marks;
    }
    *edited = draftUpdatedMark(*edited, draft, words, draftColor());
    return marks;
}

OutputRecipe EditorModel::recipeWithDraftCommitted() const
{
    OutputRecipe recipe = outputRecipe();
    if (!m_textDraft)
        return recipe;
    recipe.annotations.clear();
    recipe.canvasMarks.clear();
    for (Annotation& mark : marksWithDraftCommitted()) {
        if (!mark.isOnCanvas())
            recipe.annotations.push_back(std::move(mark));
        else if (m_style.backgroundOn)
            recipe.canvasMarks.push_back(std::move(mark));
    }
    return recipe;
}

}
