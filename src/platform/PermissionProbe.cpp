#include "platform/PermissionProbe.h"

#include "platform/Permissions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <optional>

namespace pixoranda {

namespace {

constexpr int busTimeoutMs = 500;

QDBusMessage busCall(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
    message.setArguments(arguments);
    return message;
}

// Calls `message` on the session bus and hands the reply (or nothing, on any failure) to `done`.
template <typename Done> void callAsync(QObject* owner, const QDBusMessage& message, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(owner, [done] { done(std::optional<QDBusMessage>()); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, busTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        done(reply.type() == QDBusMessage::ReplyMessage ? std::optional(reply) : std::nullopt);
    });
}

}

PermissionFlags SystemPermissionProbe::current()
{
    return { hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid())), isAccessibilityTrusted() };
}

void SystemPermissionProbe::probe()
{
    if (m_asking)
        return;
    m_asking = true;
    // The same two questions as isAccessibilityTrusted: is there an accessibility bus, and is
    // toolkit accessibility switched on.
    callAsync(this, busCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {}),
        [this](const std::optional<QDBusMessage>& address) {
            if (!address || address->arguments().isEmpty() || address->arguments().constFirst().toString().isEmpty()) {
                finish(false);
                return;
            }
            callAsync(this,
                busCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    { QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled") }),
                [this](const std::optional<QDBusMessage>& enabled) {
                    finish(enabled && !enabled->arguments().isEmpty()
                        && enabled->arguments().constFirst().value<QDBusVariant>().variant().toBool());
                });
        });
}

void SystemPermissionProbe::finish(bool accessGranted)
{
    m_asking = false;
    emit answered({ hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid())), accessGranted });
}

}
