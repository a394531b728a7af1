#include "platform/FrontmostApplication.h"

#include "platform/X11Connection.h"

#include <algorithm>
#include <string_view>

namespace pixoranda {

namespace {

constexpr uint32_t sourcePager = 2;

std::optional<uint32_t> property32(xcb_window_t window, std::string_view name, xcb_atom_t type)
{
    xcb_connection_t* connection = X11Connection::connection();
    const auto cookie = xcb_get_property(connection, 0, window, X11Connection::atom(name), type, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

}

std::optional<FrontmostApplication> frontmostApplication()
{
    if (!X11Connection::isAvailable())
        return std::nullopt;
    const auto window = property32(X11Connection::rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    FrontmostApplication application { *window, std::nullopt };
    if (const auto pid = property32(*window, "_NET_WM_PID", XCB_ATOM_CARDINAL))
        application.pid = std::int32_t(*pid);
    return application;
}

void activateApplication(const FrontmostApplication& application)
{
    if (!X11Connection::isAvailable() || application.window == XCB_WINDOW_NONE)
        return;
    // A window that has gone meanwhile has no attributes; asking to activate it would be noise.
    xcb_connection_t* connection = X11Connection::connection();
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, application.window), nullptr));
    if (!attributes)
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = application.window;
    event.type = X11Connection::atom("_NET_ACTIVE_WINDOW");
    const uint32_t data[5] { sourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 };
    std::copy(std::begin(data), std::end(data), event.data.data32);
    xcb_send_event(X11Connection::connection(), 0, X11Connection::rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    xcb_flush(X11Connection::connection());
}

}
