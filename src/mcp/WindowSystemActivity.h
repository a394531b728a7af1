#pragma once
#include <chrono>

namespace pixoranda {

// When the window system last sent this process an event of the user's (a key, a hot key, a click,
// a window of ours being mapped or exposed): the sign that someone waits for a window. Other
// clients' traffic (panels and window managers setting root properties all day) is no such sign.
// Watched from the first call on, on the GUI thread.
class WindowSystemActivity final {
public:
    using Clock = std::chrono::steady_clock;
    // The time of the last event; the epoch when none came since the watch began.
    static Clock::time_point last();
};

}
