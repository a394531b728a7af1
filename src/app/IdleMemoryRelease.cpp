/*
 * An event filter on the application starts a single-shot timer whenever a window hides; when it
 * runs out, caches and free memory are let go unless a window still shows.
 */
#include "app/IdleMemoryRelease.h"

#include "platform/FreeMemory.h"
#include "platform/IdleCaches.h"
#include "platform/ScreenGrabber.h"

#include <QApplication>
#include <QEvent>
#include <QPixmapCache>
#include <QWidget>

namespace pixoranda {

IdleMemoryRelease::IdleMemoryRelease(std::chrono::milliseconds quiet, QObject* parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quiet);
    connect(&m_quiet, &QTimer::timeout, this, &IdleMemoryRelease::releaseUnlessAWindowShows);
    qApp->installEventFilter(this);
    m_quiet.start(); // the launch's own allocations
}

bool IdleMemoryRelease::eventFilter(QObject* watched, QEvent* event)
{
    // Starting a running timer begins the wait afresh: with 8000 ms, windows hidden at 0 s and 5 s
    // lead to one release at 13 s.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        m_quiet.start();
    return false;
}

bool IdleMemoryRelease::releaseUnlessAWindowShows()
{
    // Tool tips, menus and other popups don't count. A refusal starts no new wait; the next hide
    // does.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
            return false;
    IdleCaches::emptyAll();
    // Qt's own: the style's drawn bevels and the icons' pixmaps, refilled when next drawn.
    QPixmapCache::clear();
    if (ScreenGrabber* grabber = ScreenGrabber::shared())
        grabber->releaseCopiedPages();
    returnFreeMemoryToSystem();
    return true;
}

}
