#include "platform/Monitor.h"

#include "platform/X11Connection.h"

#include <QScreen>
#include <xcb/randr.h>

namespace pixoranda {

namespace {

bool hasMonitorList(xcb_connection_t* connection)
{
    const XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
}

QString atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

std::vector<Monitor> wholeRoot(xcb_connection_t* connection, xcb_window_t root)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
    if (!geometry)
        return {};
    return { Monitor { {}, QRect(0, 0, geometry->width, geometry->height), true } };
}

}

std::vector<Monitor> Monitor::list(xcb_connection_t* connection, std::uint32_t root)
{
    if (!connection || xcb_connection_has_error(connection))
        return {};
    if (!hasMonitorList(connection))
        return wholeRoot(connection, root);
    const XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!reply)
        return wholeRoot(connection, root);
    std::vector<Monitor> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        monitors.push_back({ atomName(connection, info.name), QRect(info.x, info.y, info.width, info.height), bool(info.primary) });
    }
    if (monitors.empty())
        return wholeRoot(connection, root);
    return monitors;
}

std::vector<Monitor> Monitor::list()
{
    return list(X11Connection::connection(), X11Connection::rootWindow());
}

std::optional<Monitor> Monitor::forScreen(const QScreen& screen, const std::vector<Monitor>& monitors)
{
    for (const Monitor& monitor : monitors)
        if (!monitor.name.isEmpty() && monitor.name == screen.name())
            return monitor;
    for (const Monitor& monitor : monitors)
        if (monitor.geometry.topLeft() == screen.geometry().topLeft())
            return monitor;
    if (monitors.size() == 1)
        return monitors.front();
    return std::nullopt;
}

}
