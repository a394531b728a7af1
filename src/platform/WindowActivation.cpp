/*
 * Brings a window forward by combining Qt calls with window manager messages, then takes the
 * temporary always-on-top level away on a timer. Overlapping calls share two dynamic properties of
 * the window: the level it had before the first of them, and the number of timers still to fire.
 * The X messages are sent only when a window manager is found; the Qt steps run either way.
 */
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

// What bringing a window forward depends on: whether a window manager runs, the current desktop
// and the window's own.
struct DesktopFacts {
    bool windowManager = false;
    std::optional<uint32_t> current;
    std::optional<uint32_t> own;
};

// Takes the first 32-bit item of a property. Empty when the request failed, the property is unset
// or its format is not 32, so a missing answer can't be mistaken for desktop 0.
std::optional<uint32_t> firstValue(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// All three asked before any answer is read: one wait for the server instead of three, which counts
// for a window shown a moment ago, while the window manager is still taking it in.
DesktopFacts desktopFacts(xcb_window_t window)
{
    xcb_connection_t* connection = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    const xcb_atom_t check = X11Connection::atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t current = X11Connection::atom("_NET_CURRENT_DESKTOP");
    const xcb_atom_t own = X11Connection::atom("_NET_WM_DESKTOP");
    const auto checkAsked = xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    const auto currentAsked = xcb_get_property(connection, 0, root, current, XCB_ATOM_CARDINAL, 0, 1);
    const auto ownAsked = xcb_get_property(connection, 0, window, own, XCB_ATOM_CARDINAL, 0, 1);
    DesktopFacts facts;
    facts.windowManager = firstValue(connection, checkAsked).has_value();
    facts.current = firstValue(connection, currentAsked);
    facts.own = firstValue(connection, ownAsked);
    return facts;
}

void moveToCurrentDesktop(xcb_window_t window, const DesktopFacts& facts)
{
    // An unknown desktop means no move, and a window shown on all desktops stays so instead of
    // being tied to one.
    if (!facts.current || !facts.own || *facts.own == *facts.current || *facts.own == allDesktops)
        return;
    X11Connection::askWindowManager(window, "_NET_WM_DESKTOP", { *facts.current, sourcePager, 0, 0, 0 });
}

void activateAsPager(xcb_window_t window)
{
    X11Connection::askWindowManager(window, "_NET_ACTIVE_WINDOW", { sourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 });
    // Sends what xcb still holds in its buffer, so the activation does not wait for a later
    // request.
    xcb_flush(X11Connection::connection());
}

void scheduleRestore(QWidget* window, Level remembered)
{
    QTimer::singleShot(restoreDelayMs, window, [window = QPointer<QWidget>(window), remembered] {
        if (!window)
            return;
        // Counted down even when the level is left alone below; otherwise the count would never
        // return to 0 and later calls would go on using an outdated level.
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
    // Asked for only after show(), which creates the native window if there was none yet.
    QWindow* handle = window->windowHandle();
    if (!handle)
        return;

    bool onX = false;
    if (X11Connection::isAvailable()) {
        const DesktopFacts facts = desktopFacts(xcb_window_t(window->winId()));
        onX = facts.windowManager;
        if (onX)
            moveToCurrentDesktop(xcb_window_t(window->winId()), facts);
    }

    // Only the first of overlapping calls records the level. Take a normal window and calls at 0
    // and 200 ms: the second finds it floating already, and recording that would leave it on top
    // for good. The timer at 400 ms sets it back to normal, and the one at 600 ms finds it no
    // longer floating and only counts down.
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
