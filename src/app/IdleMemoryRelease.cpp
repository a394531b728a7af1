#include "app/IdleMemoryRelease.h"

#include "platform/FreeMemory.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace pixoranda {

IdleMemoryRelease::IdleMemoryRelease(QObject* parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, &IdleMemoryRelease::releaseWhenNoWindowShows);
    qApp->installEventFilter(this);
    m_quiet.start(); // the launch's own allocations
}

bool IdleMemoryRelease::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        m_quiet.start();
    return false;
}

void IdleMemoryRelease::releaseWhenNoWindowShows()
{
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            return; // the next window's closing starts the wait again
    returnFreeMemoryToSystem();
}

}
