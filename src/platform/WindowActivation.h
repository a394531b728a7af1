#pragma once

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

}
