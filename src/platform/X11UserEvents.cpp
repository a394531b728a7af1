#include "platform/X11UserEvents.h"

#include "platform/X11Connection.h"

#include <cstring>

namespace pixoranda::X11UserEvents {

namespace {

// XInput 2 device events, which Qt selects on its own windows for the pointer and touch.
constexpr std::uint16_t firstDeviceEvent = 2; // XI_KeyPress, then KeyRelease, ButtonPress, ButtonRelease, Motion
constexpr std::uint16_t lastDeviceEvent = 6;
constexpr std::uint16_t firstTouchEvent = 18; // XI_TouchBegin, TouchUpdate, TouchEnd
constexpr std::uint16_t lastTouchEvent = 20;

xcb_window_t root()
{
    static const xcb_window_t window = X11Connection::rootWindow();
    return window;
}

// The major opcode of XInput on Qt's connection, asked once; 0 when the server has none.
std::uint8_t inputExtension()
{
    static const std::uint8_t opcode = [] () -> std::uint8_t {
        xcb_connection_t* connection = X11Connection::connection();
        if (!connection)
            return 0;
        constexpr const char* name = "XInputExtension";
        const XcbReply<xcb_query_extension_reply_t> reply(
            xcb_query_extension_reply(connection, xcb_query_extension(connection, std::uint16_t(std::strlen(name)), name), nullptr));
        return reply && reply->present ? reply->major_opcode : 0;
    }();
    return opcode;
}

bool isDeviceInput(const xcb_ge_generic_event_t& event)
{
    if (event.extension == 0 || event.extension != inputExtension())
        return false;
    return (event.event_type >= firstDeviceEvent && event.event_type <= lastDeviceEvent)
        || (event.event_type >= firstTouchEvent && event.event_type <= lastTouchEvent);
}

}

bool isFromTheUser(const QByteArray& eventType, const void* message)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: // a hot key arrives on the root through its grab
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
        return true;
    case XCB_GE_GENERIC:
        return isDeviceInput(*reinterpret_cast<const xcb_ge_generic_event_t*>(event));
    // The root's own structure changes only when screens change.
    case XCB_EXPOSE:
        return reinterpret_cast<const xcb_expose_event_t*>(event)->window != root();
    case XCB_MAP_NOTIFY:
        return reinterpret_cast<const xcb_map_notify_event_t*>(event)->event != root();
    case XCB_CONFIGURE_NOTIFY:
        return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->event != root();
    default:
        return false;
    }
}

}
