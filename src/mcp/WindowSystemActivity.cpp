/*
 * Keeps the time of the latest native event that X11UserEvents attributes to the user. The first
 * call to last() creates the filter, which installs itself once, so the application object must
 * exist by then; later calls just read the stored time.
 */
#include "mcp/WindowSystemActivity.h"

#include "platform/X11UserEvents.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace pixoranda {

namespace {

class Watch final : public QAbstractNativeEventFilter {
public:
    Watch()
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (X11UserEvents::isFromTheUser(eventType, message))
            last = WindowSystemActivity::Clock::now();
        // False passes the event on to Qt: the filter only observes.
        return false;
    }
    WindowSystemActivity::Clock::time_point last {};
};

}

WindowSystemActivity::Clock::time_point WindowSystemActivity::last()
{
    static Watch* watch = new Watch; // lives as long as the application's event loop
    return watch->last;
}

}
