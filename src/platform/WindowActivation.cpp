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
    return X11Connection::property32(window, name, XCB_ATOM_CARDINAL);
}

bool windowManagerRuns()
{
    return X11Connection::property32(X11Connection::rootWindow(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).has_value();
}

void moveToCurrentDesktop(xcb_window_t window)
{
    const auto current = cardinalProperty(X11Connection::rootWindow(), "_NET_CURRENT_DESKTOP");
    const auto own = cardinalProperty(window, "_NET_WM_DESKTOP");
    if (!current || !own || *own == *current || *own == allDesktops)
        return;
    X11Connection::askWindowManager(window, "_NET_WM_DESKTOP", { *current, sourcePager, 0, 0, 0 });
}

void activateAsPager(xcb_window_t window)
{
    X11Connection::askWindowManager(window, "_NET_ACTIVE_WINDOW", { sourcePager, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0 });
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
