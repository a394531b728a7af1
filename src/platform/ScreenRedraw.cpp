/*
 * Watches the root window for drawing over a private X connection and lets a caller block until a
 * region has been painted over and gone quiet. The constructor sets m_damage last, so a true
 * isWatching() means every setup step succeeded. waitUntilRedrawn drains the queued events into
 * m_drawn, which keeps growing from one call to the next, and then sleeps on the socket until its
 * answer could change.
 */
#include "platform/ScreenRedraw.h"

#include "platform/X11Connection.h"

#include <poll.h>
#include <xcb/damage.h>

namespace pixoranda {

ScreenRedraw::ScreenRedraw()
{
    if (!X11Connection::isAvailable())
        return;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    const XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    if (!version)
        return;
    m_firstEvent = extension->first_event;
    const std::uint32_t damage = xcb_generate_id(m_connection);
    // The raw level reports each drawing as it happens. The other levels stay silent about areas
    // already marked as damaged until the damage is subtracted, which nothing here does.
    xcb_damage_create(m_connection, damage, X11Connection::rootWindow(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // Once this round trip is back the server reports every drawing that follows. What it reported
    // before (a new damage object starts out with its whole window damaged) is dropped.
    const XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!sync)
        return;
    while (XcbReply<xcb_generic_event_t> earlier { xcb_poll_for_event(m_connection) })
        continue;
    m_damage = damage;
}

ScreenRedraw::~ScreenRedraw()
{
    if (!m_connection)
        return;
    if (m_damage)
        xcb_damage_destroy(m_connection, m_damage);
    xcb_disconnect(m_connection);
}

bool ScreenRedraw::waitUntilRedrawn(const QRegion& area, std::chrono::milliseconds quiet, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    if (!isWatching())
        return false;
    const Clock::time_point deadline = Clock::now() + limit;
    // Quiet is counted from the call at the earliest, so even an area that m_drawn covers already
    // waits out `quiet` before the answer is true.
    Clock::time_point lastDrawn = Clock::now();
    const int descriptor = xcb_get_file_descriptor(m_connection);
    for (;;) {
        while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) }) {
            if ((event->response_type & 0x7f) != m_firstEvent + XCB_DAMAGE_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const QRect drawn(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
            // Drawing elsewhere on the screen neither counts as cover nor restarts the quiet
            // period.
            if (!area.intersects(drawn))
                continue;
            m_drawn += drawn;
            lastDrawn = Clock::now();
        }
        if (xcb_connection_has_error(m_connection))
            return false;
        const Clock::time_point now = Clock::now();
        const bool covered = area.subtracted(m_drawn).isEmpty();
        if (covered && now - lastDrawn >= quiet)
            return true;
        if (now >= deadline)
            return false;
        // While part of the area is missing only new drawing can help, so sleep up to the
        // deadline. Once covered, wake when the quiet ends: with `quiet` 50 ms and the last
        // drawing 20 ms ago, that is in 30 ms.
        const Clock::time_point wake = covered ? std::min(deadline, lastDrawn + quiet) : deadline;
        pollfd readable { descriptor, POLLIN, 0 };
        // The cast cuts off fractions, so 0.4 ms left would become a timeout of 0 and the loop
        // would spin; adding 1 makes poll sleep past the moment instead.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
        ::poll(&readable, 1, int(wait));
    }
}

}
