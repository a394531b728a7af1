#pragma once
#include "model/Geometry.h"
#include "platform/X11WindowList.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

namespace pixoranda {

// One usable entry of the system window list: a window with an id, an owning process and bounds.
// Desktop, dock, notification, menu and tooltip windows, windows whose opacity is 0.01 or less,
// and windows of dropped owners never become one.
struct WindowInfo {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    Rect bounds;   // global top-left points, the outer frame
    int level = 0; // 0 for normal windows
    std::optional<QString> ownerName;
    std::optional<QString> title;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;

    // The entry's bounds are taken as they are; CaptureWindows::windowList turns the X server's
    // pixels into points.
    static std::optional<WindowInfo> fromWindowListEntry(const X11WindowEntry& entry, const QSet<QString>& droppedOwners);
};

}
