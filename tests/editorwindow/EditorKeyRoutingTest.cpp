/*
 * Checks, from tables of plain values, which action a key press leads to and what a scroll or
 * pinch does to the canvas. No window or model is built: a row gives the state, the key and its
 * modifiers, and the route that should come back. The small helpers and named states at the top
 * keep the rows to one line. The states often hold more than one reason to act, so the tables also
 * pin down which reason wins.
 */
#include "editorwindow/EditorKeyRouting.h"
#include "editorwindow/EditorScrollRouting.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

using Action = EditorKeyAction;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto meta = Qt::MetaModifier;
constexpr auto none = Qt::NoModifier;

// Builds the routes that carry an action alone. Tool and colour stay empty, and that is compared
// too.
EditorKeyRoute route(Action action) { return { action, std::nullopt, std::nullopt }; }
EditorKeyRoute tool(AnnotationKind kind) { return { Action::chooseTool, kind, std::nullopt }; }
EditorKeyRoute colour(AnnotationColor color) { return { Action::pickColor, std::nullopt, color }; }
// A route with nothing set is the answer for a key the editor does not claim.
const EditorKeyRoute passes {};

struct Case {
    const char* name;
    EditorKeyState state;
    int key;
    Qt::KeyboardModifiers modifiers;
    EditorKeyRoute expected;
};

// The action is compared first, as a number, because a failure then prints two readable values.
// The whole route follows, since the action alone cannot tell a right tool from a wrong one: both
// would be chooseTool. The row's name says which case failed.
void expectRoutes(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const EditorKeyRoute actual = routeEditorKey(c.state, { c.key, c.modifiers });
        EXPECT_EQ(int(actual.action), int(c.expected.action)) << c.name;
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

const EditorKeyState plain {};
// A draft and a selected mark are present as well, so Escape has three things it could end. The
// sheet has to win.
const EditorKeyState exporting { .showsExport = true, .textDraftOpen = true, .markSelected = true };
// The selected mark makes the order visible: Escape must finish the draft here, where without one
// it would deselect.
const EditorKeyState drafting { .textDraftOpen = true, .tool = AnnotationKind::text, .markSelected = true };
// The tool and the mark give Escape, Delete and letters something to act on, so keys that pass do
// so because of the field and not for want of a target.
const EditorKeyState inField { .editingField = true, .tool = AnnotationKind::box, .markSelected = true };
const EditorKeyState arrowTool { .tool = AnnotationKind::arrow };
const EditorKeyState boxTool { .tool = AnnotationKind::box };

}

// Keys that do something in the plain state must pass here, or typing an R would change the tool
// and Backspace would delete the mark. Return with Shift, Alt or Ctrl breaks the line, while with
// Super or alone it is left to the text editor. The keypad flag does not count as a modifier.
TEST(EditorKeyRouting, OpenSheetsDraftsAndFieldsComeFirst)
{
    expectRoutes({
        { "Escape closes the export sheet", exporting, Qt::Key_Escape, none, route(Action::closeExport) },
        { "nothing else with the sheet open", exporting, Qt::Key_Z, ctrl, passes },
        { "not even Delete", exporting, Qt::Key_Backspace, none, passes },
        { "Escape finishes the draft", drafting, Qt::Key_Escape, none, route(Action::finishTextDraft) },
        { "Shift+Return breaks the line", drafting, Qt::Key_Return, shift, route(Action::insertLineBreak) },
        { "Alt+Enter breaks the line", drafting, Qt::Key_Enter, alt | Qt::KeypadModifier, route(Action::insertLineBreak) },
        { "Ctrl+Return breaks the line", drafting, Qt::Key_Return, ctrl, route(Action::insertLineBreak) },
        { "Super+Return is typed", drafting, Qt::Key_Return, meta, passes },
        { "plain Return is the editor's", drafting, Qt::Key_Return, none, passes },
        { "letters are typed", drafting, Qt::Key_R, none, passes },
        { "Ctrl+Z undoes typing", drafting, Qt::Key_Z, ctrl, passes },
        { "Delete deletes a character", drafting, Qt::Key_Backspace, none, passes },
        { "letters go into a field", inField, Qt::Key_R, none, passes },
        { "digits go into a field", inField, Qt::Key_3, none, passes },
        { "Delete goes into a field", inField, Qt::Key_Backspace, none, passes },
        { "Ctrl+Z goes into a field", inField, Qt::Key_Z, ctrl, passes },
    });
}

// Modifiers are matched strictly, with plus as the exception: many keyboards need Shift to type
// it, so Ctrl+Shift++ zooms in as well. Shift turns undo into redo but makes Ctrl+C and Ctrl+S
// pass; Alt has a meaning with S and none with Z. The Escape row has a tool chosen, so that Escape
// would have something to do if Ctrl were ignored.
TEST(EditorKeyRouting, CtrlKeys)
{
    expectRoutes({
        { "Ctrl+=", plain, Qt::Key_Equal, ctrl, route(Action::zoomIn) },
        { "Ctrl++", plain, Qt::Key_Plus, ctrl, route(Action::zoomIn) },
        { "Ctrl+Shift++", plain, Qt::Key_Plus, ctrl | shift, route(Action::zoomIn) },
        { "keypad Ctrl++", plain, Qt::Key_Plus, ctrl | Qt::KeypadModifier, route(Action::zoomIn) },
        { "Ctrl+-", plain, Qt::Key_Minus, ctrl, route(Action::zoomOut) },
        { "Ctrl+0", plain, Qt::Key_0, ctrl, route(Action::zoomToFit) },
        { "Ctrl+Z", plain, Qt::Key_Z, ctrl, route(Action::undo) },
        { "Ctrl+Shift+Z", plain, Qt::Key_Z, ctrl | shift, route(Action::redo) },
        { "Ctrl+C", plain, Qt::Key_C, ctrl, route(Action::copy) },
        { "Ctrl+X", plain, Qt::Key_X, ctrl, route(Action::cut) },
        { "Ctrl+V", plain, Qt::Key_V, ctrl, route(Action::paste) },
        { "Ctrl+D", plain, Qt::Key_D, ctrl, route(Action::duplicate) },
        { "Ctrl+S", plain, Qt::Key_S, ctrl, route(Action::openExport) },
        { "Ctrl+Alt+S", plain, Qt::Key_S, ctrl | alt, route(Action::toggleInspector) },
        { "Ctrl+Alt+Z", plain, Qt::Key_Z, ctrl | alt, passes },
        { "Ctrl+Shift+C", plain, Qt::Key_C, ctrl | shift, passes },
        { "Ctrl+Shift+S", plain, Qt::Key_S, ctrl | shift, passes },
        { "Super+Ctrl+Z", plain, Qt::Key_Z, ctrl | meta, passes },
        { "Ctrl+W stays the window's", plain, Qt::Key_W, ctrl, passes },
        { "Ctrl+M stays the window's", plain, Qt::Key_M, ctrl, passes },
        { "Ctrl+Delete", plain, Qt::Key_Backspace, ctrl, passes },
        { "Ctrl+Escape", boxTool, Qt::Key_Escape, ctrl, passes },
    });
}

TEST(EditorKeyRouting, PlainAndShiftKeys)
{
    // This state and the next have a tool chosen besides the selection, so they show that Escape
    // drops the selection before the tool.
    const EditorKeyState marked { .tool = AnnotationKind::box, .markSelected = true };
    const EditorKeyState shot { .tool = AnnotationKind::box, .shotSelected = true };
    // A window frame matters to W alone in this table: without one the key beeps, with one it
    // switches the fit.
    const EditorKeyState framed { .hasWindowFrame = true };
    // Shift is ignored for letters and Backspace, while Alt or Super makes a key pass. A depends
    // on the current tool: it chooses the arrow from elsewhere and toggles the curve when the
    // arrow is already chosen. Digits 1 to 7 pick colours, on the keypad too, and 8, 9 and 0 are
    // free.
    expectRoutes({
        { "Backspace", plain, Qt::Key_Backspace, none, route(Action::deleteSelection) },
        { "Delete", plain, Qt::Key_Delete, none, route(Action::deleteSelection) },
        { "Shift+Backspace", plain, Qt::Key_Backspace, shift, route(Action::deleteSelection) },
        { "Up", plain, Qt::Key_Up, none, route(Action::parentLevelUp) },
        { "Down", plain, Qt::Key_Down, none, route(Action::parentLevelDown) },
        { "Escape with a mark", marked, Qt::Key_Escape, none, route(Action::deselect) },
        { "Escape with the shot", shot, Qt::Key_Escape, none, route(Action::deselect) },
        { "Escape with a tool", boxTool, Qt::Key_Escape, none, route(Action::selectTool) },
        { "Escape with nothing", plain, Qt::Key_Escape, none, route(Action::closeWindow) },
        { "V", boxTool, Qt::Key_V, none, route(Action::selectTool) },
        { "W without a window", plain, Qt::Key_W, none, route(Action::beep) },
        { "W with a window", framed, Qt::Key_W, none, route(Action::toggleFitToWindow) },
        { "A chooses the arrow", boxTool, Qt::Key_A, none, tool(AnnotationKind::arrow) },
        { "A again curves it", arrowTool, Qt::Key_A, none, route(Action::toggleCurvedArrows) },
        { "Shift+A too", arrowTool, Qt::Key_A, shift, route(Action::toggleCurvedArrows) },
        { "L", plain, Qt::Key_L, none, tool(AnnotationKind::highlight) },
        { "R", plain, Qt::Key_R, none, tool(AnnotationKind::box) },
        { "Shift+R", plain, Qt::Key_R, shift, tool(AnnotationKind::box) },
        { "O", plain, Qt::Key_O, none, tool(AnnotationKind::circle) },
        { "P", plain, Qt::Key_P, none, tool(AnnotationKind::pencil) },
        { "S", plain, Qt::Key_S, none, tool(AnnotationKind::spotlight) },
        { "U", plain, Qt::Key_U, none, tool(AnnotationKind::popOut) },
        { "H", plain, Qt::Key_H, none, tool(AnnotationKind::redact) },
        { "N", plain, Qt::Key_N, none, tool(AnnotationKind::step) },
        { "T", plain, Qt::Key_T, none, tool(AnnotationKind::text) },
        { "M", plain, Qt::Key_M, none, tool(AnnotationKind::magnifier) },
        { "I adds a picture", boxTool, Qt::Key_I, none, route(Action::addImage) },
        { "1", plain, Qt::Key_1, none, colour(AnnotationColor::blue) },
        { "2", plain, Qt::Key_2, none, colour(AnnotationColor::red) },
        { "3 on the keypad", plain, Qt::Key_3, Qt::KeypadModifier, colour(AnnotationColor::orange) },
        { "4", plain, Qt::Key_4, none, colour(AnnotationColor::yellow) },
        { "5", plain, Qt::Key_5, none, colour(AnnotationColor::green) },
        { "6", plain, Qt::Key_6, none, colour(AnnotationColor::white) },
        { "7", plain, Qt::Key_7, none, colour(AnnotationColor::black) },
        { "8", plain, Qt::Key_8, none, passes },
        { "9", plain, Qt::Key_9, none, passes },
        { "0", plain, Qt::Key_0, none, passes },
        { "Super+Z", plain, Qt::Key_Z, meta, passes },
        { "Alt+R", plain, Qt::Key_R, alt, passes },
        { "Alt+Shift+R", plain, Qt::Key_R, alt | shift, passes },
        { "Q", plain, Qt::Key_Q, none, passes },
        { "Return", plain, Qt::Key_Return, none, passes },
        { "F1", plain, Qt::Key_F1, none, passes },
        { "Tab", plain, Qt::Key_Tab, none, passes },
    });
}

// Feeds the answers back into the state, as the editor would, to show that repeated presses of
// Escape come to an end.
TEST(EditorKeyRouting, EscapeWalksBackToClosing)
{
    EditorKeyState state { .tool = AnnotationKind::box, .markSelected = true };
    std::vector<Action> steps;
    for (int press = 0; press < 3; ++press) {
        const Action action = routeEditorKey(state, { Qt::Key_Escape, Qt::NoModifier }).action;
        steps.push_back(action);
        // The first press clears the mark, the second the tool, and the third finds nothing left
        // and asks to close the window.
        if (action == Action::deselect)
            state.markSelected = false;
        else if (action == Action::selectTool)
            state.tool.reset();
    }
    EXPECT_EQ(steps, (std::vector { Action::deselect, Action::selectTool, Action::closeWindow }));
}

TEST(EditorScrollRouting, OnlyTheCanvasScrolls)
{
    const QSizeF window(1440, 900);
    struct Case {
        QPointF at;
        bool inspector;
        bool consumed;
    };
    // The rows sit on both sides of each edge. The header takes y below 56, so 55.5 is outside the
    // canvas and 56 is in it. The inspector starts at x = 1176, which is 264 from the right edge
    // of a 1440 window: 1175.9 still scrolls and 1176 does not. With the inspector hidden, the
    // same place at 1300 belongs to the canvas again.
    for (const auto& [at, inspector, consumed] : std::initializer_list<Case> {
             { { 100, 30 }, false, false },  // the header band
             { { 100, 55.5 }, false, false },
             { { 100, 56 }, false, true },
             { { 1300, 400 }, true, false }, // over the inspector
             { { 1175.9, 400 }, true, true },
             { { 1176, 400 }, true, false },
             { { 1300, 400 }, false, true },
         }) {
        const EditorScrollRoute route = routeScroll({ at, window, inspector, false, {}, QPoint(0, 120) });
        EXPECT_EQ(route.consumed(), consumed) << at.x() << "," << at.y() << " inspector " << inspector;
        // The fourth value turns the scroll from a pan into a zoom, as the next test shows. It
        // must not alter which places respond.
        EXPECT_EQ(routeScroll({ at, window, inspector, true, {}, QPoint(0, 120) }).consumed(), consumed);
    }
}

TEST(EditorScrollRouting, RatesOfWheelsTouchpadsAndPinches)
{
    // Below the header and left of the inspector, so these scrolls are all taken and the rates
    // alone are tested.
    const QPointF canvas(400, 400);
    const QSizeF window(1440, 900);
    const EditorScrollRoute notch = routeScroll({ canvas, window, true, true, {}, QPoint(0, 120) });
    EXPECT_EQ(notch.kind, EditorScrollRoute::Kind::zoom);
    // One wheel notch is an angle of 120 and zooms by e^0.1, about 1.105. Two notches the other
    // way give e^-0.2, about 0.819. As the steps are exponents, a notch in and a notch out cancel
    // exactly. A touchpad movement of 10 gives the same factor as one notch.
    EXPECT_DOUBLE_EQ(notch.factor, std::exp(0.1));
    EXPECT_DOUBLE_EQ(routeScroll({ canvas, window, true, true, QPointF(0, 10), QPoint(0, 120) }).factor, std::exp(0.1));
    EXPECT_DOUBLE_EQ(routeScroll({ canvas, window, true, true, {}, QPoint(0, -240) }).factor, std::exp(-0.2));

    const EditorScrollRoute pan = routeScroll({ canvas, window, true, false, {}, QPoint(-120, 240) });
    EXPECT_EQ(pan.kind, EditorScrollRoute::Kind::pan);
    // For panning, a notch of 120 moves 40 points, so -120 and 240 become -40 and 80.
    EXPECT_EQ(pan.delta, (Size { -40, 80 }));
    // Where both kinds of movement are given, the touchpad's exact one is used unchanged and the
    // wheel angle is ignored.
    EXPECT_EQ(routeScroll({ canvas, window, true, false, QPointF(3, -7.5), QPoint(0, 120) }).delta, (Size { 3, -7.5 }));

    // The factor is 1 plus the pinch, held at 0.5 or above: -0.5 lands just on that limit, and
    // -0.9 would give 0.1 but is raised to 0.5. Without the limit, a stronger pinch could reach
    // zero or turn negative.
    EXPECT_DOUBLE_EQ(pinchFactor(0.2), 1.2);
    EXPECT_DOUBLE_EQ(pinchFactor(-0.3), 0.7);
    EXPECT_DOUBLE_EQ(pinchFactor(-0.5), 0.5);
    EXPECT_DOUBLE_EQ(pinchFactor(-0.9), 0.5);
}

}
