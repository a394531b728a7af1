// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/NetworkSource.h"

#include <QTimer>

namespace pixoranda {

GioNetworkSource::GioNetworkSource(QObject* parent)
    : NetworkSource(parent)
{
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (!monitor)
        return;
    // This reference keeps the monitor alive until the destructor has disconnected from it.
    m_monitor = g_object_ref(monitor);
    m_handler = g_signal_connect(monitor, "network-changed", G_CALLBACK(&GioNetworkSource::networkChanged), this);
    // Deferred to the event loop so the creator can connect to `reported` first; with `this` as
    // context, the call is dropped if the object is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        emit reported(g_network_monitor_get_network_available(G_NETWORK_MONITOR(m_monitor)));
    });
}

GioNetworkSource::~GioNetworkSource()
{
    if (!m_monitor)
        return;
    // The default monitor is shared and can outlive this object, so the handler holding `this`
    // must go first.
    g_signal_handler_disconnect(m_monitor, m_handler);
    g_object_unref(m_monitor);
}

void GioNetworkSource::networkChanged(void*, int available, void* self)
{
    emit static_cast<GioNetworkSource*>(self)->reported(available != 0);
}

}
