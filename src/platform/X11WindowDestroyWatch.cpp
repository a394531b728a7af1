#include "platform/X11WindowDestroyWatch.h"

#include "platform/X11Connection.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace pixoranda {

namespace {

// The top-level window of ours that has this native window now, or none. Our own destruction of a
// window lets go of its native window before the server's notice of it comes back: only a window
// that another client destroyed still holds the number. (Its native children go with it.)
QWindow* windowWithNativeWindow(quintptr nativeWindow)
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->winId() == nativeWindow)
            return window;
    return nullptr;
}

}

void X11WindowDestroyWatch::install()
{
    static X11WindowDestroyWatch* installed = nullptr;
    if (installed || !X11Connection::isAvailable() || !QCoreApplication::instance())
        return;
    installed = new X11WindowDestroyWatch;
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installNativeEventFilter(installed);
}

bool X11WindowDestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const quintptr nativeWindow = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    if (!windowWithNativeWindow(nativeWindow))
        return false;
    // Closing runs the window's own handlers, which may delete it: not inside Qt's event dispatch.
    QTimer::singleShot(0, this, [this, nativeWindow] { closeDestroyed(nativeWindow); });
    return false;
}

void X11WindowDestroyWatch::closeDestroyed(quintptr nativeWindow)
{
    const QPointer<QWindow> window = windowWithNativeWindow(nativeWindow);
    if (!window)
        return;
    QPointer<QWidget> widget;
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        if (topLevel->windowHandle() == window)
            widget = topLevel;
    // Whether or not its handlers let it close, nothing of it shows any more.
    if (widget) {
        widget->close();
        if (widget && widget->isVisible())
            widget->hide();
    } else {
        window->close();
        if (window && window->isVisible())
            window->hide();
    }
    if (window && window->handle() && window->winId() == nativeWindow)
        window->destroy();
}

}
