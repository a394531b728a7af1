#include "platform/WakeSource.h"

namespace pixoranda {

LogindWakeSource::LogindWakeSource(QDBusConnection bus, QObject* parent)
    : WakeSource(parent)
{
    if (!bus.isConnected())
        return;
    // Naming the service makes QtDBus match the sender against the name's current owner.
    m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

void LogindWakeSource::prepareForSleep(bool starting)
{
    if (!starting)
        emit woke();
}

}
