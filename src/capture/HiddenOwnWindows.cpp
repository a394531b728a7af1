#include "capture/HiddenOwnWindows.h"

#include <QGuiApplication>

namespace pixoranda {

HiddenOwnWindows::HiddenOwnWindows()
    : m_focused(QGuiApplication::focusWindow())
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Desktop)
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
