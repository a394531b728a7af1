/*
 * Lists the X server's monitors over RandR 1.5 and matches them to Qt screens. A listing checks
 * the version, requests the monitors, then resolves their name atoms in one batch; if the version
 * check or the request fails, or no monitor comes back, the root window's geometry stands in as a
 * single unnamed monitor. The version answer and atom names for the application's own connection
 * are shared between calls behind a mutex. Matching works only on the list the caller passes in
 * and needs no connection.
 */
#include "platform/Monitor.h"

#include "platform/X11Connection.h"

#include <QHash>
#include <QScreen>
#include <mutex>
#include <optional>
#include <xcb/randr.h>

namespace pixoranda {

namespace {

// What the application's own server keeps while it runs: whether it lists monitors, and the
// names of the atoms that name them. Remembered, so that a list (each capture reads one) costs the
// GUI thread one round trip. Other connections, which may be to another server, ask every time.
struct Remembered {
    std::mutex lock;
    std::optional<bool> monitorLists;
    QHash<xcb_atom_t, QString> atomNames;
};

// Null means the connection is not the application's own, and callers then neither read nor fill
// the memory. Atom numbers hold only within one server, so names from another must not mix in.
Remembered* remembered(xcb_connection_t* connection)
{
    static Remembered own;
    return connection == X11Connection::connection() ? &own : nullptr;
}

bool hasMonitorList(xcb_connection_t* connection)
{
    Remembered* known = remembered(connection);
    if (known) {
        std::lock_guard guard(known->lock);
        if (known->monitorLists)
            return *known->monitorLists;
    }
    // The lock is not held during this round trip; two threads asking at first may both query and
    // store the same answer.
    const XcbReply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // 1.5, 1.6 and 2.0 pass; 1.4 does not.
    const bool lists = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
    // A failed reply counts as "no" for this call only. It is not stored, so the next call asks
    // again.
    if (known && version) {
        std::lock_guard guard(known->lock);
        known->monitorLists = lists;
    }
    return lists;
}

// The names of the atoms, asked all at once for those not known yet.
std::vector<QString> atomNames(xcb_connection_t* connection, const std::vector<xcb_atom_t>& atoms)
{
    Remembered* known = remembered(connection);
    std::vector<QString> names(atoms.size());
    // A set cookie marks a name still to be fetched.
    std::vector<std::optional<xcb_get_atom_name_cookie_t>> cookies(atoms.size());
    {
        // The guard stays empty for other connections. The block ends before any reply is awaited,
        // so the mutex is not held across a round trip.
        std::unique_lock<std::mutex> guard;
        if (known)
            guard = std::unique_lock(known->lock);
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (known && known->atomNames.contains(atoms[i]))
                names[i] = known->atomNames.value(atoms[i]);
            else
                cookies[i] = xcb_get_atom_name(connection, atoms[i]);
        }
    }
    // All requests went out above, so three unknown atoms cost about one round trip, not three. A
    // name whose reply fails stays empty.
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (!cookies[i])
            continue;
        const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, *cookies[i], nullptr));
        if (!reply)
            continue;
        // The name in the reply has no terminating zero, so its length must be passed.
        names[i] = QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        if (known) {
            std::lock_guard guard(known->lock);
            known->atomNames.insert(atoms[i], names[i]);
        }
    }
    return names;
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
    std::vector<xcb_atom_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        monitors.push_back({ {}, QRect(info.x, info.y, info.width, info.height), bool(info.primary) });
        // Kept in step with monitors: index i in both is the same monitor.
        names.push_back(info.name);
    }
    const std::vector<QString> named = atomNames(connection, names);
    for (size_t i = 0; i < monitors.size(); ++i)
        monitors[i].name = named[i];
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
    return forScreen(screen.name(), screen.geometry().topLeft(), monitors);
}

std::optional<Monitor> Monitor::forScreen(const QString& screenName, QPoint screenTopLeft, const std::vector<Monitor>& monitors)
{
    // The whole list is tried by name before position counts. Empty names are skipped, so an
    // unnamed screen cannot match an unnamed monitor here.
    for (const Monitor& monitor : monitors)
        if (!monitor.name.isEmpty() && monitor.name == screenName)
            return monitor;
    // When monitors share a corner, as mirrored ones do, the first in the list wins.
    for (const Monitor& monitor : monitors)
        if (monitor.geometry.topLeft() == screenTopLeft)
            return monitor;
    if (monitors.size() == 1)
        return monitors.front();
    return std::nullopt;
}

}
