#pragma once
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixoranda {

// One top-level window as the window manager describes it (EWMH), raw: fields the window does not
// state are absent, and the caller decides what a usable entry needs.
struct X11WindowEntry {
    std::uint32_t id = 0;                // the client window
    std::optional<std::int32_t> pid;     // _NET_WM_PID, else the X-Resource extension's answer
    std::optional<QRect> bounds;         // the outer frame: client geometry on the root plus _NET_FRAME_EXTENTS
    int level = 0;                       // 0 normal, 3 kept above, -1 kept below
    std::optional<double> alpha;         // _NET_WM_WINDOW_OPACITY as 0–1
    std::optional<QString> ownerName;    // /proc/<pid>/comm
    std::optional<QString> title;        // _NET_WM_NAME, else WM_NAME
    bool systemWindow = false;           // desktop, dock, notification, menu or tooltip window
    bool onScreen = true;                // mapped, not minimised, on the current desktop
};

// The window list of the X server, front to back: the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING, read back to front and reversed), or without a window manager the
// root's mapped children. Empty when X is not available. Any thread.
namespace X11WindowList {

std::vector<X11WindowEntry> windows(bool onScreenOnly);

// The process name of a process id (/proc/<pid>/comm without its line end), or none.
std::optional<QString> processName(std::int32_t pid);

}

}
