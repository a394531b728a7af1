#include "platform/PortalSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace pixoranda {

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The first version of Read wraps the value in one variant more than it declares; later versions
// kept that for compatibility. Unwrapped to the value itself either way.
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}

PortalSetting::PortalSetting(
    QDBusConnection bus, QString service, QString nameSpace, QString key, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_nameSpace(std::move(nameSpace))
    , m_key(std::move(key))
    , m_timeout(timeout)
{
    // From any sender: naming the portal's service would have the connection ask the bus for its
    // owner there and then, and wait for the answer.
    m_bus.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
}

void PortalSetting::read()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface, QStringLiteral("Read"));
    call << m_nameSpace << m_key;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            emit unavailable();
            return;
        }
        emit valueRead(unwrapped(reply.arguments().constFirst()));
    });
}

void PortalSetting::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != m_nameSpace || arguments[1].toString() != m_key)
        return;
    emit valueRead(unwrapped(arguments[2]));
}

}
