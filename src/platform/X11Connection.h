#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace pixoranda {

// The X server as the application sees it: Qt's own xcb connection, so that grabs, properties and
// events we deal with directly share Qt's event stream (a key grabbed here is delivered to Qt's
// native event filters). Under the offscreen platform, or on Wayland without XWayland, there is no
// connection and every caller takes its "X is not available" path.
namespace X11Connection {

// True when the application runs on the xcb platform and its connection has no error.
bool isAvailable();

// Qt's connection, or nullptr when X is not available. Never disconnect it.
xcb_connection_t* connection();

// The root window of the screen Qt uses (the screen number of DISPLAY), or XCB_WINDOW_NONE.
xcb_window_t rootWindow();
xcb_screen_t* screen();

// The atom for a name, interned once per process and remembered; XCB_ATOM_NONE when X is not
// available. Safe from any thread.
xcb_atom_t atom(std::string_view name);

// The first 32-bit item of a window's property of that type, or none when it is not set.
std::optional<std::uint32_t> property32(xcb_window_t window, std::string_view name, xcb_atom_t type);

// For each window, whether the server shows it now: mapped, and its ancestors too. One that another
// client has destroyed, or that the window manager keeps unmapped (minimised), is not shown,
// whatever Qt still believes. Without X every window counts as shown. One round trip for all.
std::vector<bool> areViewable(std::span<const xcb_window_t> windows);

// A request to the window manager about a window: an EWMH client message sent to the root.
void askWindowManager(xcb_window_t window, std::string_view message, std::array<std::uint32_t, 5> data);

}

// A reply or event that xcb allocated with malloc; freed when it goes out of scope.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}
