/*
 * Reads the active window and its process id from X properties, and can later ask the window
 * manager to bring that window back. The window id is the handle the functions work with; the
 * process id is just the fallback for finding a name. Nothing keeps the window alive in between,
 * so the functions that take a stored one must cope with its having gone.
 */
#include "platform/FrontmostApplication.h"

#include "platform/X11Connection.h"

#include <QFile>

namespace pixoranda {

namespace {

constexpr uint32_t sourcePager = 2;

}

std::optional<FrontmostApplication> frontmostApplication()
{
    if (!X11Connection::isAvailable())
        return std::nullopt;
    const auto window = X11Connection::property32(X11Connection::rootWindow(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    FrontmostApplication application { *window, std::nullopt };
    // A window need not carry a process id; the result is then still returned, with pid empty.
    if (const auto pid = X11Connection::property32(*window, "_NET_WM_PID", XCB_ATOM_CARDINAL))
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
    X11Connection::askWindowManager(application.window, "_NET_ACTIVE_WINDOW", { sourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 });
    // xcb buffers requests, and nothing after this point waits for a reply that would push the
    // buffer out.
    xcb_flush(X11Connection::connection());
}

QString applicationName(const FrontmostApplication& application)
{
    if (X11Connection::isAvailable() && application.window != XCB_WINDOW_NONE) {
        // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
        xcb_connection_t* connection = X11Connection::connection();
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, application.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        if (reply && reply->format == 8) {
            const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
            // For example "gedit\0Gedit\0" splits into "gedit", "Gedit" and an empty part, so the
            // class is at index 1.
            const QList<QByteArray> parts = value.split('\0');
            if (parts.size() >= 2 && !parts[1].isEmpty())
                return QString::fromLocal8Bit(parts[1]);
        }
    }
    if (!application.pid)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(*application.pid));
    // The kernel ends comm with a newline, which trimmed() removes; once the process has ended the
    // file cannot be opened and the name is empty.
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

}
