#include "capture/HiddenOwnWindows.h"

#include "capture/DisplayPlacement.h"
#include "model/QtConversions.h"
#include "platform/Compositor.h"
#include "platform/ScreenRedraw.h"
#include "platform/X11Connection.h"

#include <QApplication>
#include <QSet>
#include <QWidget>
#include <thread>

namespace pixoranda {

namespace {

// A tray icon docked by XEmbed lives in the tray's window; unmapping it undocks it, and showing it
// again does not dock it anew. It stays: it is part of the desktop's panel, not a window of ours.
QSet<QWindow*> trayIcons()
{
    QSet<QWindow*> icons;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys") && widget->windowHandle())
            icons.insert(widget->windowHandle());
    return icons;
}

}

HiddenOwnWindows::HiddenOwnWindows(std::optional<Rect> area)
    : m_focused(QGuiApplication::focusWindow())
{
    const QSet<QWindow*> kept = trayIcons();
    std::vector<QWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Desktop || kept.contains(window))
            continue;
        if (area && !fromQt(QRectF(window->frameGeometry())).intersects(*area))
            continue;
        shown.push_back(window);
    }
    // Qt still counts a window as shown after another client destroyed it (xdotool windowclose) or
    // while the window manager keeps it minimised. Hiding one of those would wait the whole limit
    // for a redraw that never comes, and showing it again afterwards would bring it back.
    std::vector<xcb_window_t> ids;
    ids.reserve(shown.size());
    for (QWindow* window : shown)
        ids.push_back(xcb_window_t(window->winId()));
    const std::vector<bool> onScreen = X11Connection::areViewable(ids);
    std::vector<QWindow*> viewable;
    for (std::size_t index = 0; index < shown.size(); ++index)
        if (onScreen[index])
            viewable.push_back(shown[index]);
    shown = std::move(viewable);
    if (shown.empty())
        return;

    const std::vector<DisplayPlacement> displays = DisplayPlacement::current();
    for (QWindow* window : shown) {
        const Rect frame = fromQt(QRectF(window->frameGeometry()));
        for (const DisplayPlacement& display : displays) {
            Rect part = frame.intersected(display.bounds);
            if (area && !part.isNull())
                part = part.intersected(*area);
            if (!part.isNull() && part.width() > 0 && part.height() > 0)
                m_uncovered += pixelsOf(display, part);
        }
    }
    // Watching starts before the first window goes, so no redraw that follows is missed.
    m_redraw = std::make_unique<ScreenRedraw>();
    m_composited = Compositor::isRunning();
    for (QWindow* window : shown) {
        m_windows.push_back({ window, window->geometry() });
        window->hide();
    }
    if (xcb_connection_t* connection = X11Connection::connection())
        xcb_flush(connection);
}

HiddenOwnWindows::~HiddenOwnWindows()
{
    restore();
}

void HiddenOwnWindows::waitUntilGone() const
{
    if (m_windows.empty())
        return;
    xcb_connection_t* connection = X11Connection::connection();
    if (connection) {
        // The reply comes once the server has handled every request before it: the unmaps too.
        const XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    if (!m_redraw || !m_redraw->isWatching()) {
        std::this_thread::sleep_for(guessedRepaintTime);
        return;
    }
    if (!m_uncovered.isEmpty())
        m_redraw->waitUntilRedrawn(m_uncovered, m_composited ? compositorSettleTime : settleTime, limit);
}

void HiddenOwnWindows::restore()
{
    for (const Hidden& hidden : m_windows) {
        if (!hidden.window)
            continue;
        hidden.window->setGeometry(hidden.geometry);
        hidden.window->setVisible(true);
        // A window manager may place a remapped window anew; put it back where it was.
        hidden.window->setGeometry(hidden.geometry);
    }
    m_windows.clear();
    if (m_focused && m_focused->isVisible())
        m_focused->requestActivate();
    m_focused = nullptr;
}

}
