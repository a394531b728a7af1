#include "capture/HiddenOwnWindows.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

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

HiddenOwnWindows::HiddenOwnWindows()
    : m_focused(QGuiApplication::focusWindow())
{
    const QSet<QWindow*> kept = trayIcons();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Desktop || kept.contains(window))
            continue;
        m_windows.push_back({ window, window->geometry() });
        window->hide();
    }
}

HiddenOwnWindows::~HiddenOwnWindows()
{
    restore();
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
