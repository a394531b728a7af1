#pragma once
#include <cstdint>
#include <QString>
#include <optional>

namespace pixoranda {

// The application in front, as the window manager reports it (_NET_ACTIVE_WINDOW and that
// window's _NET_WM_PID). The capture flow remembers it before the selection overlay takes the
// focus and gives the focus back to it when the user cancels. GUI thread only.
struct FrontmostApplication {
    std::uint32_t window = 0;
    std::optional<std::int32_t> pid;
    bool operator==(const FrontmostApplication&) const = default;
};

// None without X, without a window manager, or when no window is active.
std::optional<FrontmostApplication> frontmostApplication();

// Asks the window manager to activate that window again, as a pager would.
void activateApplication(const FrontmostApplication& application);

// The application's name for log lines: its window's WM_CLASS class ("Gedit"), else the process
// name; empty when neither can be read.
QString applicationName(const FrontmostApplication& application);

}
