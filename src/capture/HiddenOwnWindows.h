#pragma once
#include <QPointer>
#include <QRect>
#include <QWindow>
#include <chrono>
#include <vector>

namespace pixoranda {

// Our own windows kept out of a screen grab. X11 cannot leave a window out of a root-window grab,
// so every visible top-level window of the application is hidden for it and shown again at its
// place right after. Windows that were under ours repaint what we uncovered only when the server
// asks them to; `repaintTime` is what they are given before the grab. GUI thread only.
class HiddenOwnWindows final {
public:
    static constexpr std::chrono::milliseconds repaintTime { 100 };

    HiddenOwnWindows(); // hides them
    ~HiddenOwnWindows(); // shows what is still hidden
    HiddenOwnWindows(const HiddenOwnWindows&) = delete;
    HiddenOwnWindows& operator=(const HiddenOwnWindows&) = delete;

    // True when nothing had to be hidden, so a grab need not wait for repaints.
    bool isEmpty() const { return m_windows.empty(); }
    // Shows the windows again where they were and gives the focus back; later calls do nothing.
    void restore();

private:
    struct Hidden {
        QPointer<QWindow> window;
        QRect geometry;
    };
    std::vector<Hidden> m_windows;
    QPointer<QWindow> m_focused;
};

}
