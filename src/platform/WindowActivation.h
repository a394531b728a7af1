#pragma once
#include <cstdint>
#include <optional>

class QWidget;

namespace pixoranda {

// Puts one of the application's windows in front of everything, on the current desktop, even
// though the application lives in the tray and was not active: moves the window to the current
// desktop, restores it when minimised, keeps it above other windows for 0.4 s, raises it and
// activates it the way a pager would (so focus-stealing prevention lets it through).
//
// After 0.4 s the window gets back the level it had before, unless something else changed its
// level meanwhile. Overlapping calls restore the level from before the first of them, so a window
// that was always on top stays on top. A window destroyed in the meantime is not touched.
// Main thread only.
void bringToFront(QWidget* window);

// The window the window manager reports as active (_NET_ACTIVE_WINDOW) and the process that owns
// it (_NET_WM_PID): the application that was in front before a capture began. None without a
// window manager, or when no window is active.
struct ActiveWindow {
    std::uint32_t window = 0;
    std::optional<std::int32_t> pid;
};
std::optional<ActiveWindow> activeWindow();

// Hands the focus back to another application's window, as a pager would (after a cancelled
// capture). Does nothing for a window that no longer exists.
void activateWindow(std::uint32_t window);

}
