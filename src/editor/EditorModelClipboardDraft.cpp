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
    const QString text = draft.text.trimmed();
    std::vector<Annotation> marks = m_annotations;
    const auto replaced = draft.replacing ? std::ranges::find(marks, *draft.replacing, &Annotation::id) : marks.end();
    const AnnotationColor color = draft.color ? *draft.color : replaced != marks.end() ? replaced->color : m_color;

    const auto wrapWidth = [&](bool onCanvas) {
        return maxTextWidth(onCanvas ? MarkSpace::canvas : MarkSpace::shot, draft.point.x);
    };

    if (!draft.replacing) {
        if (text.isEmpty())
            return marks;
        Annotation mark = Annotation::make(AnnotationKind::text, Rect(draft.point, Size {}), color);
        mark.text = text;
        mark.wrapWidth = wrapWidth(draft.onCanvas);
        mark.textStyle = draft.style;
        if (draft.onCanvas)
            mark.onCanvas = true;
        marks.push_back(std::move(mark));
        return marks;
    }
    if (replaced == marks.end())
        return marks;
    if (text.isEmpty()) {
        std::erase_if(marks, [&](const Annotation& mark) { return mark.id == *draft.replacing; });
        return marks;
    }
    if (replaced->text != text)
        replaced->wrapWidth = wrapWidth(replaced->isOnCanvas());
    replaced->text = text;
    replaced->color = color;
    replaced->textStyle = draft.style;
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
