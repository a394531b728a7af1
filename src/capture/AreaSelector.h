#pragma once
#include "capture/SelectionView.h"
#include "model/Geometry.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMouseEvent;

namespace pixoranda {

class HiddenOwnWindows;

// What the user selected: the rectangle in global display points (top-left origin of the primary
// screen, y down), whole points, and `pixels`, the screen beneath it as the user saw it, which the
// capture uses instead of reading the screen again. Without a compositing manager the overlay
// shows a frozen picture of the screen and `pixels` is cut from it; with one, the overlay is
// see-through and `pixels` is read while it still covers the screen but draws nothing over the
// area (see ScreenBeneathOverlay.h). Null when the screen could not be read.
struct AreaSelection {
    Rect rect;
    QImage pixels;
};

// The full-screen selection overlay: one frameless, always-on-top window per screen, dimmed, with
// a crosshair cursor, the pointer's coordinates before the drag and the selection's size during
// it. It grabs pointer and keyboard, and ends on mouse-up, Escape or a right click. It finishes
// exactly once; the caller hears of it 50 ms after the overlay has gone. Our own windows are out
// of the picture the user selects from: hidden while the frozen picture is taken, or for the whole
// selection when the overlay is see-through.
class AreaSelector final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<AreaSelection>)>;

    // Covers every screen and calls `completion` on the GUI thread with the selection, or with
    // nothing when the user cancelled (Escape, a right click, a click or a drag thinner than 4
    // points). The selector lives until then.
    static void selectArea(Completion completion);

    ~AreaSelector() override;

    // The overlay windows, one per screen in the order of the screen list; empty once finished.
    const std::vector<SelectionView*>& views() const { return m_views; }
    // The selector of the selection under way, if any (for tests and for a second request).
    static AreaSelector* current();

    // Tears everything down and reports `result` (global points); later calls do nothing.
    void finish(std::optional<Rect> result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AreaSelector(Completion completion);
    void present(std::vector<QImage> frozenScreens);
    void tearDown(std::optional<AreaSelection> selection, Completion continuation);
    SelectionView* viewAt(QPointF global) const;
    void routeMouseEvent(QMouseEvent* event);
    QImage frozenPixels(const Rect& rect) const;

    std::vector<SelectionView*> m_views;
    std::vector<QImage> m_frozen; // per screen; empty with a see-through overlay
    Completion m_continuation;
    QPointer<SelectionView> m_grabber; // the window holding the pointer and keyboard grab
    bool m_keyMonitor = false;
    std::unique_ptr<HiddenOwnWindows> m_hiddenOwnWindows; // while a see-through overlay shows
};

}
