#include "platform/SystemBeep.h"

#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

using namespace pixoranda;

namespace {

// Another X client that hears the display's bell, as a desktop's visual or audible bell does.
class BellListener {
public:
    BellListener()
        : m_connection(xcb_connect(nullptr, nullptr), xcb_disconnect)
    {
        xcb_connection_t* c = m_connection.get();
        const auto used = std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)>(
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr),
            std::free);
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        m_ready = used && used->supported && xkb && xkb->present;
        if (!m_ready)
            return;
        m_firstEvent = xkb->first_event;
        // Checked, so that the server has taken the selection before any bell rings.
        const auto error = std::unique_ptr<xcb_generic_error_t, decltype(&std::free)>(xcb_request_check(c,
            xcb_xkb_select_events_checked(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr)), std::free);
        m_ready = m_ready && !error;
    }

    bool ready() const { return m_ready; }

    int bellsWithin(int milliseconds)
    {
        int bells = 0;
        (void)QTest::qWaitFor([&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
                const auto* xkb = reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(event);
                if ((event->response_type & 0x7f) == m_firstEvent && xkb->xkbType == XCB_XKB_BELL_NOTIFY)
                    ++bells;
                std::free(event);
            }
            return false;
        }, milliseconds);
        return bells;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    bool m_ready = false;
    uint8_t m_firstEvent = 0;
};

}

TEST(SystemBeepX11, WithoutAnEventSoundTheDisplayBellRings)
{
    // A sound driver that does not exist: the event sound cannot play, whatever this machine has.
    setenv("CANBERRA_DRIVER", "no-such-driver", 1);
    BellListener listener;
    ASSERT_TRUE(listener.ready());
    EXPECT_EQ(playSystemBeep(), BeepSound::xBell);
    EXPECT_EQ(playSystemBeep(), BeepSound::xBell);
    EXPECT_EQ(listener.bellsWithin(500), 2);
}
