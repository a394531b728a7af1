#include "platform/X11Connection.h"

#include <QGuiApplication>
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
    return root ? root->root : XCB_WINDOW_NONE;
}

xcb_atom_t atom(std::string_view name)
{
    static std::mutex mutex;
    static std::map<std::string, xcb_atom_t, std::less<>> cache;
    xcb_connection_t* connection = X11Connection::connection();
    if (!connection)
        return XCB_ATOM_NONE;
    {
        std::lock_guard lock(mutex);
        if (auto found = cache.find(name); found != cache.end())
            return found->second;
    }
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data());
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    std::lock_guard lock(mutex);
    cache.emplace(std::string(name), reply->atom);
    return reply->atom;
}

}
