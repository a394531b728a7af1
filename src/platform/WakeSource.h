#pragma once
#include <QDBusConnection>
#include <QObject>

namespace pixoranda {

// Tells when the computer has woken from sleep. This base never reports; tests emit `woke`
// themselves.
class WakeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void woke();
};

// The login manager's PrepareForSleep(false) on the system bus, accepted only from the owner of
// "org.freedesktop.login1" so that another client of the bus cannot fake a wake. Without a
// system bus it never reports.
class LogindWakeSource final : public WakeSource {
    Q_OBJECT
public:
    explicit LogindWakeSource(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // Whether the bus answered and the signal is watched.
    bool isWatching() const { return m_watching; }

private slots:
    void prepareForSleep(bool starting);

private:
    bool m_watching = false;
};

}
