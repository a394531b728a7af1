// The remembered looks of new magnifiers and pop-outs: every edit changes the remembered style,
// shared with windows opened later, and restyles the selected mark of that kind. Also the
// deferred writing of every remembered style, these two, the frame style and the text style.
#include "editor/EditorModel.h"
#include "model/UnstyledLoupe.h"
#include "platform/Preferences.h"

#include <QCoreApplication>

#include <algorithm>

namespace pixoranda {

namespace {

// The windows whose remembered styles wait for their edits to pause.
std::vector<EditorModel*>& waitingWriters()
{
    static std::vector<EditorModel*> models;
    return models;
}

PopOutStyle clamped(PopOutStyle style)
{
    style.scale = std::clamp(style.scale, 1.0, 1.4);
    style.cornerRadius = std::clamp(style.cornerRadius, 0.0, 40.0);
    return style;
}

}

LoupeStyle EditorModel::loadLoupeDefaults() const { return LoupeStyle::load(m_platform.preferences); }

PopOutStyle EditorModel::loadPopOutDefaults() const { return PopOutStyle::load(m_platform.preferences); }

void EditorModel::editLoupeStyle(const std::function<void(LoupeStyle&)>& change)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    const bool magnifier = selected && selected->kind == AnnotationKind::magnifier;
    LoupeStyle style = magnifier ? selected->loupe.value_or(unstyledLoupe) : m_loupeDefaults;
    change(style);
    setLoupeDefaults(style);
    rememberStyleDefaults(StyleDefault::loupe);
    if (!magnifier || selected->loupe == style)
        return;
    const Size space = spaceSize(selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    commitAnnotations(replacing(applyLoupeStyle(*selected, style, space)));
}

void EditorModel::editPopOutStyle(const std::function<void(PopOutStyle&)>& change)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    const bool popOut = selected && selected->kind == AnnotationKind::popOut;
    PopOutStyle style = popOut ? selected->popOut.value_or(PopOutStyle {}) : m_popOutDefaults;
    change(style);
    style = clamped(style);
    setPopOutDefaults(style);
    rememberStyleDefaults(StyleDefault::popOut);
    if (!popOut || selected->popOut == style)
        return;
    Annotation restyled = *selected;
    restyled.popOut = style;
    recordStyleEdit(replacing(restyled), restyled.id);
}

void EditorModel::rememberStyleDefaults(StyleDefault which)
{
    // A slider drag edits the style at every step, and writing the preferences file (with its
    // flush to disk) at each one would hold up the frame that shows the step: the steps are
    // written once, when they stop coming.
    std::erase(waitingWriters(), this);
    waitingWriters().push_back(this); // the newest edit last
    m_unsavedStyleDefaults |= which;
    m_styleDefaultsSave = m_platform.clock.after(styleDefaultsSaveDelay, [this] { saveStyleDefaults(); });
    if (!m_savesStyleDefaultsAtQuit) {
        // A window still open at quit is not always closed first.
        if (const QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { saveStyleDefaults(); });
        m_savesStyleDefaultsAtQuit = true;
    }
}

void EditorModel::rememberTextStyle(const TextStyle& style)
{
    m_unsavedTextStyle = style;
    rememberStyleDefaults(StyleDefault::text);
}

TextStyle EditorModel::rememberedTextStyle() const
{
    // This window's waiting edit, else the newest of another window, is newer than the stored one.
    if (m_unsavedStyleDefaults & StyleDefault::text)
        return m_unsavedTextStyle;
    const std::vector<EditorModel*>& waiting = waitingWriters();
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
        if (((*it)->m_unsavedStyleDefaults & StyleDefault::text) && &(*it)->m_platform.preferences == &m_platform.preferences)
            return (*it)->m_unsavedTextStyle;
    return TextStyle::load(m_platform.preferences);
}

void EditorModel::saveStyleDefaults()
{
    m_styleDefaultsSave.cancel();
    if (!m_unsavedStyleDefaults)
        return;
    std::erase(waitingWriters(), this);
    if (m_unsavedStyleDefaults & StyleDefault::loupe)
        m_loupeDefaults.save(m_platform.preferences);
    if (m_unsavedStyleDefaults & StyleDefault::popOut)
        m_popOutDefaults.save(m_platform.preferences);
    if (m_unsavedStyleDefaults & StyleDefault::frame)
        FrameStyle::save(m_style, m_platform.preferences);
    if (m_unsavedStyleDefaults & StyleDefault::text)
        m_unsavedTextStyle.save(m_platform.preferences);
    m_unsavedStyleDefaults = 0;
}

EditorPlatform EditorModel::afterWaitingStylesSaved(EditorPlatform platform)
{
    // Saving takes the model off the list.
    while (!waitingWriters().empty())
        waitingWriters().back()->saveStyleDefaults();
    return platform;
}

void EditorModel::setPopOutScale(double scale)
{
    editPopOutStyle([scale](PopOutStyle& style) { style.scale = scale; });
}

void EditorModel::setPopOutCornerRadius(double radius)
{
    editPopOutStyle([radius](PopOutStyle& style) { style.cornerRadius = radius; });
}

void EditorModel::setPopOutShadow(bool on)
{
    editPopOutStyle([on](PopOutStyle& style) { style.shadow = on; });
}

void EditorModel::setPopOutDimsRest(bool on)
{
    editPopOutStyle([on](PopOutStyle& style) { style.dimsRest = on; });
}

}
