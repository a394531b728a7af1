// The drawing settings: the tool, the palette or custom colour, the stroke weight and the arrow
// shape. Each setter also applies its setting to the open text draft or the selected mark, so one
// click in the header restyles the selection and sets up the next mark.
#include "editor/EditorModel.h"

#include "model/HexColor.h"
#include "platform/DesktopDialogs.h"
#include "platform/Preferences.h"

namespace pixoranda {

namespace {

bool isText(const Annotation& mark) { return mark.kind == AnnotationKind::text; }

// A text keeps its custom colour in its style; every other mark in `colorHex`.
bool carriesCustomColor(const Annotation& mark)
{
    if (isText(mark))
        return mark.textStyle && mark.textStyle->colorHex;
    return mark.colorHex.has_value();
}

bool isStroked(AnnotationKind kind)
{
    return kind == AnnotationKind::arrow || kind == AnnotationKind::box || kind == AnnotationKind::circle
        || kind == AnnotationKind::pencil;
}

}

void EditorModel::setTool(std::optional<AnnotationKind> tool)
{
    const std::optional<AnnotationKind> old = std::exchange(m_tool, tool);
    emit changed();
    toolDidChange(old);
}

void EditorModel::toolDidChange(std::optional<AnnotationKind> old)
{
    if (old == m_tool)
        return;
    commitTextDraft(false);
    setSelectedID(std::nullopt);
    if (m_shotSelected)
        setShotSelected(false);
    // A custom colour stays in force across tools; the palette colour follows the user's last pick.
    if (m_tool)
        setColor(m_pickedColor.value_or(m_tool == AnnotationKind::magnifier ? AnnotationColor::sky : AnnotationColor::blue));
    refreshHover();
    refreshHoveredElement(true);
}

void EditorModel::pickColor(AnnotationColor color)
{
    m_pickedColor = color;
    setColor(color);
    setCustomColorHex(std::nullopt);
    if (m_textDraft) {
        TextDraft draft = *m_textDraft;
        draft.color = color;
        draft.style.colorHex.reset();
        rememberTextStyle(draft.style);
        setTextDraft(std::move(draft));
        return;
    }
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || !usesColor(selected->kind))
        return;
    if (selected->color == color && !carriesCustomColor(*selected))
        return;
    Annotation recoloured = *selected;
    recoloured.color = color;
    recoloured.colorHex.reset();
    if (isText(recoloured) && recoloured.textStyle && recoloured.textStyle->colorHex) {
        recoloured.textStyle->colorHex.reset();
        recoloured.textStyle->save(m_platform.preferences);
    }
    commitAnnotations(replacing(recoloured));
}

void EditorModel::pickCustomColor(const Color& color)
{
    const QString hex = hexString(color);
    setCustomColorHex(hex);
    const std::optional<Annotation> selected = selectedAnnotation();
    if (m_textDraft || (selected && isText(*selected))) {
        TextStyle style = currentTextStyle();
        style.colorHex = hex;
        setTextStyle(style);
        return;
    }
    if (!selected || !usesColor(selected->kind) || selected->colorHex == hex)
        return;
    Annotation recoloured = *selected;
    recoloured.colorHex = hex;
    recordStyleEdit(replacing(recoloured), recoloured.id);
}

Color EditorModel::currentColor() const
{
    if (m_customColorHex)
        if (const std::optional<Color> custom = fromHex(*m_customColorHex))
            return *custom;
    return paletteColor(m_color);
}

void EditorModel::setWeight(StrokeWeight weight)
{
    publish(m_weight, weight);
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || !isStroked(selected->kind) || selected->weight.value_or(StrokeWeight::medium) == weight)
        return;
    Annotation restroked = *selected;
    restroked.weight = weight;
    commitAnnotations(replacing(restroked));
}

void EditorModel::setCurvedArrows(bool curved)
{
    publish(m_curvedArrows, curved);
    m_platform.preferences.setBool(QStringLiteral("curvedArrows"), curved);
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || selected->kind != AnnotationKind::arrow)
        return;
    const bool isCurved = selected->points && selected->points->size() == 3;
    if (isCurved == curved)
        return;
    const Size space = spaceSize(selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    commitAnnotations(replacing(selected->withArrowCurve(curved, space.width, space.height)));
}

void EditorModel::addImage()
{
    const QStringList files
        = m_platform.dialogs.chooseImageFiles(QStringLiteral("Choose pictures to place on the screenshot"), true);
    if (files.isEmpty())
        return;
    addImageLayers(files, std::nullopt, std::nullopt, [this](bool added, bool stopped) {
        // A run stopped at the limit has had its beep.
        if (!added && !stopped)
            m_platform.dialogs.beep();
    });
}

void EditorModel::setShowsInspector(bool shows)
{
    publish(m_showsInspector, shows);
    // Written on every assignment: the toggling is the callers'.
    m_platform.preferences.setBool(QStringLiteral("showsInspector"), shows);
}

}
