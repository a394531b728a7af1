/*
 * Builds a front-to-back list of top-level windows from X properties, geometry and attributes. The
 * stacking order is fetched first, then one batch of requests goes out for each window, and only
 * after that are the replies turned into entries in the same order. A window that vanishes in
 * between yields null replies, which leave its fields absent and mark it as not on screen. Process
 * names come from /proc rather than from the server.
 */
#include "platform/X11WindowList.h"

#include "platform/X11Connection.h"

#include <QFile>
#include <xcb/res.h>

#include <algorithm>
#include <array>
#include <span>

namespace pixoranda::X11WindowList {

namespace {

// A window with this desktop number counts as being on the current desktop, whichever that is.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// The replies of one property request, as 32-bit items or as bytes.
class Property {
public:
    // Waits for the reply. The error pointer is null, so a failed request just leaves m_reply null
    // and reads like a property that is not set.
    Property(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
        : m_reply(xcb_get_property_reply(connection, cookie, nullptr))
    {
    }
    // The server answers a request for an unset property with a valid reply of type None, so a
    // non-null reply alone proves nothing.
    bool exists() const { return m_reply && m_reply->type != XCB_ATOM_NONE; }
    xcb_atom_t type() const { return m_reply ? m_reply->type : xcb_atom_t(XCB_ATOM_NONE); }
    std::span<const std::uint32_t> cardinals() const
    {
        // Items of another width would be misread as 32-bit values. The value length is in bytes,
        // so 16 bytes give 4 items. The span points into the reply and is valid only as long as
        // this Property lives.
        if (!exists() || m_reply->format != 32)
            return {};
        return { static_cast<const std::uint32_t*>(xcb_get_property_value(m_reply.get())), size_t(xcb_get_property_value_length(m_reply.get()) / 4) };
    }
    QByteArray bytes() const
    {
        if (!exists() || m_reply->format != 8)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(m_reply.get())), xcb_get_property_value_length(m_reply.get()));
    }

private:
    XcbReply<xcb_get_property_reply_t> m_reply;
};

// Only sends the request; the cookie is redeemed later by a Property. The length counts 32-bit
// units, so the default of 1024 reads at most 4096 bytes and a longer value is cut there.
xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t window, std::string_view name, xcb_atom_t type, std::uint32_t length = 1024)
{
    return xcb_get_property(c, 0, window, X11Connection::atom(name), type, 0, length);
}

std::vector<xcb_window_t> stackingOrder(xcb_connection_t* c, xcb_window_t root)
{
    const Property stacking(c, ask(c, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 65536));
    std::vector<xcb_window_t> windows(stacking.cardinals().begin(), stacking.cardinals().end());
    // Tests that the property exists, not that it has items: an empty list from a window manager
    // means no windows and must not lead to the search through the root's children.
    if (stacking.exists()) {
        std::reverse(windows.begin(), windows.end());
        return windows;
    }
    // No window manager: the root's children, mapped and not override-redirect, top first.
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All attribute requests are sent before the first reply is awaited, which saves a round trip
    // for each child.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    // The server lists children bottom to top, so walking from the last one gives the same
    // front-to-back order as the reversed list above.
    for (int i = count - 1; i >= 0; --i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
        if (attributes && !attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.push_back(children[i]);
    }
    return windows;
}

bool holds(std::span<const std::uint32_t> atoms, std::string_view name)
{
    const xcb_atom_t wanted = X11Connection::atom(name);
    // An atom that could not be resolved must not match a zero item in the list.
    return wanted != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

bool isSystemType(std::span<const std::uint32_t> types)
{
    static constexpr std::array<std::string_view, 8> system { "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_COMBO" };
    // A window may state several types in order of preference; one system type among them is
    // enough.
    return std::any_of(system.begin(), system.end(), [&](std::string_view name) { return holds(types, name); });
}

// Asks the server which local process owns the connection that created the window, so it needs no
// cooperation from the program.
xcb_res_query_client_ids_cookie_t askClientPid(xcb_connection_t* c, xcb_window_t window)
{
    xcb_res_client_id_spec_t spec { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    return xcb_res_query_client_ids(c, 1, &spec);
}

std::optional<std::int32_t> clientPid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie)
{
    const XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    if (!reply)
        return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
        // Answers of another kind or without a value are passed over; the first usable process id
        // wins.
        if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        return std::int32_t(*xcb_res_client_id_value_value(ids.data));
    }
    return std::nullopt;
}

// Every request for every window is sent before any reply is read, so the whole list costs about
// one round trip.
struct Requests {
    // Each cookie belongs to one request and is redeemed exactly once, in entryOf.
    xcb_get_property_cookie_t netName, name, pid, type, state, extents, opacity, desktop;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_window_attributes_cookie_t attributes;
    // Asked of every window, since many programs (every Xt one) set no _NET_WM_PID: asking
    // only after that property came back would wait for the server once per such window.
    xcb_res_query_client_ids_cookie_t clientIDs;
};

Requests request(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    // The values fill Requests by position, so their order must follow the order of its fields.
    // WM_NAME is asked for with any type because its type decides how the title is decoded. The
    // origin is translated to the root because the geometry's own position is relative to the
    // parent, which may be a window manager's frame.
    return {
        ask(c, window, "_NET_WM_NAME", X11Connection::atom("UTF8_STRING")),
        ask(c, window, "WM_NAME", XCB_ATOM_ANY),
        ask(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL),
        ask(c, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
        ask(c, window, "_NET_WM_STATE", XCB_ATOM_ATOM),
        ask(c, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL),
        ask(c, window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL),
        ask(c, window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
        xcb_get_geometry(c, window),
        xcb_translate_coordinates(c, window, root, 0, 0),
        xcb_get_window_attributes(c, window),
        askClientPid(c, window),
    };
}

X11WindowEntry entryOf(xcb_connection_t* c, xcb_window_t window, const Requests& r, std::optional<std::uint32_t> currentDesktop)
{
    X11WindowEntry entry;
    entry.id = window;
    const Property netName(c, r.netName), name(c, r.name), pid(c, r.pid), type(c, r.type), state(c, r.state),
        extents(c, r.extents), opacity(c, r.opacity), desktop(c, r.desktop);
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, r.geometry, nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, r.origin, nullptr));
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, r.attributes, nullptr));

    // _NET_WM_NAME is UTF-8 by definition; the older WM_NAME is UTF-8 only if its type says so and
    // is otherwise read as Latin-1.
    if (netName.exists())
        entry.title = QString::fromUtf8(netName.bytes());
    else if (name.exists())
        entry.title = name.type() == X11Connection::atom("UTF8_STRING") ? QString::fromUtf8(name.bytes()) : QString::fromLatin1(name.bytes());

    // Read even when _NET_WM_PID will be preferred, so that the reply does not stay queued in the
    // connection.
    const std::optional<std::int32_t> resourcePid = clientPid(c, r.clientIDs);
    if (!pid.cardinals().empty())
        entry.pid = std::int32_t(pid.cardinals()[0]);
    else
        entry.pid = resourcePid;
    if (entry.pid)
        entry.ownerName = processName(*entry.pid);

    // Both replies are needed, for size and for position. A client of 800 by 600 at (105, 130)
    // with extents 5, 5, 30, 5 gives a frame at (100, 100) of 810 by 635. Extents that do not have
    // exactly four values count as no frame.
    if (geometry && origin) {
        const std::span<const std::uint32_t> frame = extents.cardinals(); // left, right, top, bottom
        const int left = frame.size() == 4 ? int(frame[0]) : 0, right = frame.size() == 4 ? int(frame[1]) : 0;
        const int top = frame.size() == 4 ? int(frame[2]) : 0, bottom = frame.size() == 4 ? int(frame[3]) : 0;
        entry.bounds = QRect(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right, geometry->height + top + bottom);
    }

    const std::span<const std::uint32_t> states = state.cardinals();
    entry.level = holds(states, "_NET_WM_STATE_ABOVE") ? 3 : holds(states, "_NET_WM_STATE_BELOW") ? -1 : 0;
    // The full 32-bit range maps to 0 to 1, so 0x7FFFFFFF becomes about 0.5. Without the property
    // alpha stays absent instead of becoming 1.
    if (!opacity.cardinals().empty())
        entry.alpha = double(opacity.cardinals()[0]) / double(0xFFFFFFFFu);
    entry.systemWindow = isSystemType(type.cardinals());

    const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // A missing desktop number on either side does not hide the window. With current desktop 1, a
    // window on desktop 2 is off screen, while one without a number stays on.
    const bool onDesktop = desktop.cardinals().empty() || !currentDesktop || desktop.cardinals()[0] == allDesktops
        || desktop.cardinals()[0] == *currentDesktop;
    entry.onScreen = mapped && onDesktop && !holds(states, "_NET_WM_STATE_HIDDEN");
    return entry;
}

}

std::vector<X11WindowEntry> windows(bool onScreenOnly)
{
    xcb_connection_t* c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!c || root == XCB_WINDOW_NONE)
        return {};
    const std::vector<xcb_window_t> order = stackingOrder(c, root);
    const Property current(c, ask(c, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL));
    std::optional<std::uint32_t> currentDesktop;
    if (!current.cardinals().empty())
        currentDesktop = current.cardinals()[0];

    std::vector<Requests> requests;
    requests.reserve(order.size());
    // This loop must finish before the first entryOf call, since that one waits for replies.
    for (xcb_window_t window : order)
        requests.push_back(request(c, window, root));
    std::vector<X11WindowEntry> entries;
    for (size_t i = 0; i < order.size(); ++i) {
        // The entry is built even if it is then dropped: onScreen is known only from the replies,
        // and every cookie has to be redeemed.
        X11WindowEntry entry = entryOf(c, order[i], requests[i], currentDesktop);
        if (!onScreenOnly || entry.onScreen)
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<QString> processName(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The process may have ended since its id was read; opening then fails and the name is absent.
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

}
