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

// What the user selected: the rectangle in global display points (top-left origin of the primary
// screen, y down), whole points. Without a compositing manager the overlay shows a frozen picture
// of the screen; `pixels` is then the selected part of that same picture, which the capture uses
// instead of reading the screen again. With a see-through overlay `pixels` is null.
struct AreaSelection {
    Rect rect;
    QImage pixels;
};

// The full-screen selection overlay: one frameless, always-on-top window per screen, dimmed, with
// a crosshair cursor, the pointer's coordinates before the drag and the selection's size during
// it. It grabs pointer and keyboard, and ends on mouse-up, Escape or a right click. It finishes
// exactly once; the caller hears of it 50 ms after the overlay has gone, so that a capture that
// follows does not see the overlay's last frame.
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
    SelectionView* viewAt(QPointF global) const;
    void routeMouseEvent(QMouseEvent* event);
    QImage frozenPixels(const Rect& rect) const;

    std::vector<SelectionView*> m_views;
    std::vector<QImage> m_frozen; // per screen; empty with a see-through overlay
    Completion m_continuation;
    QPointer<SelectionView> m_grabber; // the window holding the pointer and keyboard grab
    bool m_keyMonitor = false;
};

}
