#pragma once
#include <QImage>
#include <chrono>
#include <cstdint>

struct xcb_connection_t;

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

// The window manager's frame around a client window (the root's child that holds it), the window
// itself when it has no frame; 0 when the window is gone.
std::uint32_t outerFrame(xcb_connection_t* connection, std::uint32_t window);
std::uint32_t outerFrame(std::uint32_t window); // on the application's own connection

// True when the window has no alpha channel (its depth is not 32): its pixels are all opaque, so
// there is no need to read them for transparent corners. False when the window is gone.
bool isOpaque(std::uint32_t window); // on the application's own connection

// True when the server has Composite 0.2 or later (the version that names window pixmaps).
bool isAvailable(xcb_connection_t* connection);
bool isAvailable(); // on the application's own connection

// True when the window is mapped and all its ancestors are: a minimised window, or one on another
// desktop, is not, and has no pixels anywhere. False when the window is gone.
bool isViewable(std::uint32_t window); // on the application's own connection

// The whole window, border included, in X pixels: opaque unless the window has a 32-bit visual,
// whose pixels are premultiplied ARGB already. Null when Composite is missing or the window is gone.
QImage grab(xcb_connection_t* connection, std::uint32_t window,
    std::chrono::milliseconds repaintWait = std::chrono::milliseconds(60));
QImage grab(std::uint32_t window); // on the application's own connection

}

}
