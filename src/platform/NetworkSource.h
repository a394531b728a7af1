#pragma once
#include <QObject>

namespace pixoranda {

// Reports whether the computer can reach a network: once with the current answer soon after it
// is made, then on every change. This base never reports; tests emit `reported` themselves.
class NetworkSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void reported(bool online);
};

// GIO's network monitor (NetworkManager, else the kernel's routes over netlink). Its signals come
// through the GLib main context, which Qt's event loop runs on the GUI thread.
class GioNetworkSource final : public NetworkSource {
    Q_OBJECT
public:
    explicit GioNetworkSource(QObject* parent = nullptr);
    ~GioNetworkSource() override;

private:
    static void networkChanged(void* monitor, int available, void* self);
    void* m_monitor = nullptr;
    unsigned long m_handler = 0;
};

}
