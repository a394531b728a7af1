/*
 * Filters the application's events down to keys, wheel and native gestures and forwards those to
 * the controller, whose answer decides whether Qt delivers them further.
 */
#include "editorwindow/EditorEventMonitor.h"

#include "editorwindow/EditorWindowController.h"

#include <QCoreApplication>
#include <QEvent>

namespace pixoranda {

namespace {

bool isMonitored(QEvent::Type type)
{
    switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

}

// The controller is also the QObject parent, so it deletes the monitor if nothing else has done so
// before.
EditorEventMonitor::EditorEventMonitor(EditorWindowController& controller)
    : QObject(&controller)
    , m_controller(&controller)
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_installed = true;
    }
}

EditorEventMonitor::~EditorEventMonitor() { remove(); }

void EditorEventMonitor::remove()
{
    if (!m_installed)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit remove, does
    // nothing.
    m_installed = false;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool EditorEventMonitor::eventFilter(QObject* receiver, QEvent* event)
{
    if (!m_installed || !isMonitored(event->type()) || !m_controller)
        return false;
    return m_controller->handleMonitoredEvent(receiver, event);
}

}
