/*
 * Turns a key press and the window's state into a route: an action, with a tool or colour where it
 * needs one. routeEditorKey picks the mode first, in the order export, text draft, focused field,
 * and only then splits by modifier into command keys and plain keys. Nothing is stored or carried
 * out here; an empty route means the key passes on.
 */
#include "editorwindow/EditorKeyRouting.h"

#include "model/AnnotationColor.h"

#include <QKeyEvent>

namespace pixoranda {

namespace {

using Action = EditorKeyAction;

constexpr Qt::KeyboardModifiers countedModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

EditorKeyRoute act(Action action) { return { action, std::nullopt, std::nullopt }; }
constexpr EditorKeyRoute passOn {};

EditorKeyRoute routeTextDraftKey(const EditorKey& key)
{
    if (key.key == Qt::Key_Escape)
        return act(Action::finishTextDraft);
    // Meta is left out, so Meta with Return passes on like a plain Return.
    const bool lineBreakModifier = key.shortcutModifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if ((key.key == Qt::Key_Return || key.key == Qt::Key_Enter) && lineBreakModifier)
        return act(Action::insertLineBreak);
    // The in-place editor types it, and finishes the text on a plain Return itself.
    return passOn;
}

EditorKeyRoute routeCommandKey(const EditorKey& key)
{
    const Qt::KeyboardModifiers held = key.shortcutModifiers();
    const QString characters = key.characters();
    const bool command = held == Qt::ControlModifier;
    const bool shiftCommand = held == (Qt::ControlModifier | Qt::ShiftModifier);
    // Plus shares a key with the equals sign on many layouts, so both characters count, with or
    // without Shift. This has to precede the Shift branch, which knows only redo.
    if ((command || shiftCommand) && (characters == u"=" || characters == u"+"))
        return act(Action::zoomIn);
    if (shiftCommand)
        return characters == u"z" ? act(Action::redo) : passOn;
    if (command) {
        struct Entry {
            char16_t character;
            Action action;
        };
        static constexpr Entry table[] {
            { u'-', Action::zoomOut }, { u'0', Action::zoomToFit }, { u'z', Action::undo }, { u'c', Action::copy },
            { u'x', Action::cut }, { u'v', Action::paste }, { u'd', Action::duplicate }, { u's', Action::openExport },
        };
        for (const Entry& entry : table)
            if (characters == QStringView(&entry.character, 1))
                return act(entry.action);
        return passOn;
    }
    if (held == (Qt::ControlModifier | Qt::AltModifier))
        return key.key == Qt::Key_S ? act(Action::toggleInspector) : passOn;
    return passOn;
}

// Steps back one level per press: first the selection, then the tool, and the window closes only
// when neither is left.
EditorKeyRoute routeEscape(const EditorKeyState& state)
{
    if (state.markSelected || state.shotSelected)
        return act(Action::deselect);
    if (!state.tool)
        return act(Action::closeWindow);
    return act(Action::selectTool);
}

// Shift is the one counted modifier that can still be held here, and characters ignores it, so
// Shift+V acts like V.
EditorKeyRoute routePlainKey(const EditorKeyState& state, const EditorKey& key)
{
    switch (key.key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return act(Action::deleteSelection);
    case Qt::Key_Up:
        return act(Action::parentLevelUp);
    case Qt::Key_Down:
        return act(Action::parentLevelDown);
    case Qt::Key_Escape:
        return routeEscape(state);
    default:
        break;
    }
    const QString characters = key.characters();
    // Otherwise a key without a character would match any kind whose shortcutKey is empty.
    if (characters.isEmpty())
        return passOn;
    if (characters == u"v")
        return act(Action::selectTool);
    if (characters == u"w")
        return act(state.hasWindowFrame ? Action::toggleFitToWindow : Action::beep);
    // Stands before the tool loop so that, with the arrow tool active, A switches the curve
    // instead of being looked up as a tool shortcut.
    if (characters == u"a" && state.tool == AnnotationKind::arrow)
        return act(Action::toggleCurvedArrows);
    for (const AnnotationKind kind : allAnnotationKinds) {
        if (shortcutKey(kind) != characters)
            continue;
        // Images are added by an action of their own and don't become the current tool.
        if (kind == AnnotationKind::image)
            return act(Action::addImage);
        return { Action::chooseTool, kind, std::nullopt };
    }
    bool isNumber = false;
    const int number = characters.toInt(&isNumber);
    // Digits count from one and the palette from zero: 3 picks index 2, while 0 and numbers beyond
    // the palette pass on.
    if (isNumber && number >= 1 && number <= int(quickPalette.size()))
        return { Action::pickColor, std::nullopt, quickPalette[size_t(number - 1)] };
    return passOn;
}

}

EditorKey EditorKey::from(const QKeyEvent& event)
{
    return { event.key(), event.modifiers() };
}

Qt::KeyboardModifiers EditorKey::shortcutModifiers() const { return modifiers & countedModifiers; }

QString EditorKey::characters() const
{
    // Qt's codes below the special-key range are the Unicode of the key's character, letters in
    // upper case.
    if (key <= 0 || key >= Qt::Key_Escape)
        return {};
    // For example, Qt::Key_Z is 0x5A, the code of "Z", and comes out as "z".
    const char32_t code = char32_t(key);
    return QString::fromUcs4(&code, 1).toLower();
}

EditorKeyRoute routeEditorKey(const EditorKeyState& state, const EditorKey& key)
{
    if (state.showsExport)
        return key.key == Qt::Key_Escape ? act(Action::closeExport) : passOn;
    if (state.textDraftOpen)
        return routeTextDraftKey(key);
    // Command keys pass on too, so Ctrl+Z reaches the focused field, not the editor's undo.
    if (state.editingField)
        return passOn;
    const Qt::KeyboardModifiers held = key.shortcutModifiers();
    // Tested before Alt, or Ctrl+Alt+S would pass on without reaching the inspector toggle.
    if (held & Qt::ControlModifier)
        return routeCommandKey(key);
    if (held & (Qt::AltModifier | Qt::MetaModifier))
        return passOn;
    return routePlainKey(state, key);
}

}
