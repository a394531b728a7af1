#pragma once
#include <QRegion>
#include <chrono>
#include <cstdint>

struct xcb_connection_t;

namespace pixoranda {

// Watches the X screen being drawn: the Damage extension on the root window, on a connection of
// its own so that its events never mix with Qt's. A capture that has just hidden our windows
// waits with it until the area they covered has been drawn anew, by the windows beneath (X keeps
// no pixels under a window: each client repaints what it is shown) or by a compositing manager
// (which may take several frames, when it fades windows out), instead of guessing a delay.
class ScreenRedraw final {
public:
    ScreenRedraw(); // watches from the moment it returns
    ~ScreenRedraw();
    ScreenRedraw(const ScreenRedraw&) = delete;
    ScreenRedraw& operator=(const ScreenRedraw&) = delete;

    // False without X or without the Damage extension.
    bool isWatching() const { return m_damage != 0; }

    // Blocks until every pixel of `area` (root-window pixels) has been drawn since the watch began
    // and nothing in it has been drawn for `quiet` since, or until `limit` has passed. True when the
    // area was drawn anew and has settled. One thread at a time.
    bool waitUntilRedrawn(const QRegion& area, std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

private:
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_damage = 0;
    std::uint8_t m_firstEvent = 0;
    QRegion m_drawn; // root-window pixels drawn since the watch began
};

}
