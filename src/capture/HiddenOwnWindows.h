#pragma once
#include "model/Geometry.h"

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWindow>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace pixoranda {

class ScreenRedraw;

// Our own windows kept out of a screen grab. X11 cannot leave a window out of a root-window grab,
// so the visible top-level windows of the application that show on the grabbed area are hidden,
// in one pass, and shown again at their place right after. The screen shows what they covered only
// once the windows beneath (or the compositor) have drawn it: `waitUntilGone` waits for that,
// watching the screen being drawn, rather than for a guessed time. GUI thread, but for
// `waitUntilGone`.
class HiddenOwnWindows final {
public:
    // Hides those that meet `area` (global points); every one when there is no area.
    explicit HiddenOwnWindows(std::optional<Rect> area = std::nullopt);
    ~HiddenOwnWindows(); // shows what is still hidden
    HiddenOwnWindows(const HiddenOwnWindows&) = delete;
    HiddenOwnWindows& operator=(const HiddenOwnWindows&) = delete;

    // True when nothing had to be hidden, so a grab need not wait.
    bool isEmpty() const { return m_windows.empty(); }
    // Blocks until the X server has unmapped them and the screen where they were (within the area)
    // has been drawn anew and has settled; at most `limit`. Any thread, once.
    void waitUntilGone() const;
    // Shows the windows again where they were and gives the focus back; later calls do nothing.
    void restore();

    // Quiet after the last redraw: a client's repaint comes in one go; a compositor that fades
    // windows out draws a frame every few milliseconds, later on a busy machine.
    static constexpr std::chrono::milliseconds settleTime { 20 };
    static constexpr std::chrono::milliseconds compositorSettleTime { 60 };
    static constexpr std::chrono::milliseconds limit { 1000 }; // a fade, or a client that never repaints
    static constexpr std::chrono::milliseconds guessedRepaintTime { 100 }; // without the Damage extension

private:
    struct Hidden {
        QPointer<QWindow> window;
        QRect geometry;
    };
    std::vector<Hidden> m_windows;
    QPointer<QWindow> m_focused;
    std::unique_ptr<ScreenRedraw> m_redraw;
    QRegion m_uncovered; // root-window pixels the windows covered, within the area
    bool m_composited = false;
};

}
