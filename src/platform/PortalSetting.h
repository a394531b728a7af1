#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <chrono>

class QDBusMessage;

namespace pixoranda {

// One setting as the desktop portal (org.freedesktop.portal.Settings) tells it: read once with a
// call that nobody waits for, then followed through the portal's SettingChanged signal. A desktop
// without a portal, a portal that has no such setting and one that does not answer in time all end
// in `unavailable`; changes the portal announces later still come through `valueRead`.
class PortalSetting final : public QObject {
    Q_OBJECT
public:
    PortalSetting(QDBusConnection bus, QString service, QString nameSpace, QString key, std::chrono::milliseconds timeout,
        QObject* parent = nullptr);

    // Sends the read; its answer or failure arrives through the event loop.
    void read();

signals:
    void valueRead(const QVariant& value);
    void unavailable();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_nameSpace;
    QString m_key;
    std::chrono::milliseconds m_timeout;
};

}
