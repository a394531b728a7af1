/*
 * Wraps Qt's own xcb connection in small helpers for screens, atoms, properties and window manager
 * messages. Each helper fetches the connection anew through `connection()` and, when there is
 * none, returns its empty value or does nothing. The atom cache is the one state kept between
 * calls, guarded by a mutex.
 */
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace pixoranda::X11Connection {

bool isAvailable()
{
    return connection() != nullptr;
}

xcb_connection_t* connection()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!application)
        return nullptr;
    xcb_connection_t* connection = application->connection();
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

xcb_screen_t* screen()
{
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return nullptr;
    char* host = nullptr;
    int display = 0;
    int number = 0;
    // A null name makes xcb parse DISPLAY: ":0.1" gives number 1, so the loop below returns the
    // second screen. A number past the last screen falls back to the first.
    if (!xcb_parse_display(nullptr, &host, &display, &number))
        number = 0;
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_screen_t* first = screens.rem > 0 ? screens.data : nullptr;
    for (int index = 0; screens.rem > 0; xcb_screen_next(&screens), ++index)
        if (index == number)
            return screens.data;
    return first;
}

xcb_window_t rootWindow()
{
    xcb_screen_t* root = screen();
    return root ? root->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(std::string_view name)
{
    static std::mutex mutex;
    static std::map<std::string, xcb_atom_t, std::less<>> cache;
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return XCB_ATOM_NONE;
    {
        // Held for the lookup only, not across the round trip. Two threads may both intern a new
        // name; the server gives both the same atom, and `emplace` keeps the first entry.
        std::lock_guard lock(mutex);
        if (auto found = cache.find(name); found != cache.end())
            return found->second;
    }
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data());
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    // A failure is not cached, so the next call asks again.
    if (!reply)
        return XCB_ATOM_NONE;
    std::lock_guard lock(mutex);
    cache.emplace(std::string(name), reply->atom);
    return reply->atom;
}

std::optional<std::uint32_t> property32(xcb_window_t window, std::string_view name, xcb_atom_t type)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const auto cookie = xcb_get_property(c, 0, window, atom(name), type, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    // An unset property comes back with format 0, and one of another type with no value bytes;
    // both end here.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

void askWindowManager(xcb_window_t window, std::string_view message, std::array<std::uint32_t, 5> data)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    std::copy(data.begin(), data.end(), event.data.data32);
    // Window managers select substructure redirect on the root, so this mask is what gets the
    // event to them.
    xcb_send_event(c, 0, rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

}
