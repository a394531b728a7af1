#pragma once
#include <QImage>
#include <chrono>
#include <xcb/xcb.h>

namespace pixoranda {

// The pixels of one window as the window itself drew them, covered parts included. Read from the
// screen, a partly covered window shows whatever covers it; redirected through Composite it draws
// into a pixmap of its own, which we read. The redirect is undone after the read (a compositing
// manager's own redirect stays as it was).
//
// After the redirect the window's owner is asked to repaint what was hidden; `repaintWait` is how
// long the owner is given for that. The grab blocks: never call it on the thread that paints the
// window. Callers fall back to the window's rectangle of the screen when it returns a null image.
namespace WindowGrabber {

// True when the server has Composite 0.2 or later (the version that names window pixmaps).
bool isAvailable(xcb_connection_t* connection);

// The whole window, border included, in X pixels: opaque unless the window has a 32-bit visual,
// whose pixels are premultiplied ARGB already. Null when Composite is missing or the window is gone.
QImage grab(xcb_connection_t* connection, xcb_window_t window,
    std::chrono::milliseconds repaintWait = std::chrono::milliseconds(60));

}

}
