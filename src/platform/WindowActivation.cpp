#include "platform/WindowActivation.h"

#include "platform/X11Connection.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <array>

namespace pixoranda {

namespace {

constexpr int restoreDelayMs = 400;
constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t sourcePager = 2; // activation asked for by the user, not by an application
const char* const levelBeforeProperty = "_pixoranda_levelBeforeFront";
const char* const pendingProperty = "_pixoranda_frontPending";

enum class Level { normal, floating };

Level levelOf(const QWindow& window)
{
    return window.flags().testFlag(Qt::WindowStaysOnTopHint) ? Level::floating : Level::normal;
}

void setLevel(QWindow& window, Level level)
{
    // On the QWindow rather than the widget: changing a widget's flags re-creates and hides it.
    window.setFlag(Qt::WindowStaysOnTopHint, level == Level::floating);
}

std::optional<uint32_t> cardinalProperty(xcb_window_t window, std::string_view name)
{
    xcb_connection_t* connection = X11Connection::connection();
    const auto cookie = xcb_get_property(connection, 0, window, X11Connection::atom(name), XCB_ATOM_CARDINAL, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

bool windowManagerRuns()
{
    xcb_connection_t* connection = X11Connection::connection();
    const auto cookie = xcb_get_property(connection, 0, X11Connection::rootWindow(),
        X11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4;
}

// A request to the window manager about one of our windows (EWMH client message to the root).
void askWindowManager(xcb_window_t window, std::string_view message, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = X11Connection::atom(message);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(X11Connection::connection(), 0, X11Connection::rootWindow(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
}

void moveToCurrentDesktop(xcb_window_t window)
{
    const auto current = cardinalProperty(X11Connection::rootWindow(), "_NET_CURRENT_DESKTOP");
    const auto own = cardinalProperty(window, "_NET_WM_DESKTOP");
    if (!current || !own || *own == *current || *own == allDesktops)
        return;
    askWindowManager(window, "_NET_WM_DESKTOP", { *current, sourcePager, 0, 0, 0 });
}

void activateAsPager(xcb_window_t window)
{
    askWindowManager(window, "_NET_ACTIVE_WINDOW", { sourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 });
    xcb_flush(X11Connection::connection());
}

void scheduleRestore(QWidget* window, Level remembered)
{
    QTimer::singleShot(restoreDelayMs, window, [window = QPointer<QWidget>(window), remembered] {
        if (!window)
            return;
        window->setProperty(pendingProperty, window->property(pendingProperty).toInt() - 1);
        QWindow* handle = window->windowHandle();
        if (handle && levelOf(*handle) == Level::floating)
            setLevel(*handle, remembered);
    });
}

}

void bringToFront(QWidget* widget)
{
    if (!widget)
        return;
    QWidget* window = widget->window();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;

    const bool onX = X11Connection::isAvailable() && windowManagerRuns();
    if (onX)
        moveToCurrentDesktop(xcb_window_t(window->winId()));

    const int pending = window->property(pendingProperty).toInt();
    if (pending == 0)
        window->setProperty(levelBeforeProperty, int(levelOf(*handle)));
    const auto remembered = Level(window->property(levelBeforeProperty).toInt());
    window->setProperty(pendingProperty, pending + 1);
    setLevel(*handle, Level::floating);

    window->raise();
    window->activateWindow();
    if (onX)
        activateAsPager(xcb_window_t(window->winId()));
    scheduleRestore(window, remembered);
}

}
