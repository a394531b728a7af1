#pragma once
// Every keyboard shortcut of an editor window, decided in one place. The decision is a pure function
// of the window's state and the key, so the event monitor can ask it twice for one key press (once
// to claim the shortcut from Qt's actions, once to act) and always get the same answer, and tests
// can go through the whole table without a window.
#include "model/AnnotationColor.h"
#include "model/AnnotationKind.h"

#include <QString>
#include <Qt>
#include <optional>

class QKeyEvent;

namespace pixoranda {

// What one key press does to the editor; `none` lets the key go on to the focused widget and the
// window's actions.
enum class EditorKeyAction {
    none,
    closeExport,
    finishTextDraft, // committed and selected
    insertLineBreak,
    zoomIn,
    zoomOut,
    zoomToFit,
    undo,
    redo,
    copy, // the selected marks, else the picture
    cut,
    paste,
    duplicate,
    openExport,
    toggleInspector,
    deleteSelection,
    parentLevelUp,
    parentLevelDown,
    deselect,
    closeWindow,
    selectTool,
    chooseTool,
    addImage,
    toggleCurvedArrows,
    toggleFitToWindow,
    beep,
    pickColor,
};

// The state of the window that shortcuts depend on.
struct EditorKeyState {
    bool showsExport = false;
    bool textDraftOpen = false;
    bool editingField = false; // an editable text field, spin box or text edit has the focus
    std::optional<AnnotationKind> tool {};
    bool markSelected = false;
    bool shotSelected = false;
    bool hasWindowFrame = false;
};

// One key press as the routing sees it. Ctrl plays the part of the other platform's Command key,
// Alt of Option and Super (Meta) of Control.
struct EditorKey {
    int key = 0; // Qt::Key
    Qt::KeyboardModifiers modifiers;

    // Caps Lock never reaches Qt's modifiers; the keypad and group-switch flags are dropped here.
    static EditorKey from(const QKeyEvent& event);
    Qt::KeyboardModifiers shortcutModifiers() const;
    // The key's character lower-cased, whatever modifiers are held ("z" for Ctrl+Shift+Z); empty
    // for keys without one (arrows, Escape, F-keys). Read from the key code, because under Ctrl
    // the event's text is a control character.
    QString characters() const;
};

struct EditorKeyRoute {
    EditorKeyAction action = EditorKeyAction::none;
    std::optional<AnnotationKind> tool;   // for chooseTool
    std::optional<AnnotationColor> color; // for pickColor

    bool consumed() const { return action != EditorKeyAction::none; }
    friend bool operator==(const EditorKeyRoute&, const EditorKeyRoute&) = default;
};

EditorKeyRoute routeEditorKey(const EditorKeyState& state, const EditorKey& key);

}
