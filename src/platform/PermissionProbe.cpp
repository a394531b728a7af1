#include "platform/PermissionProbe.h"

#include "platform/AccessibilityStatusWatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <functional>
#include <memory>
#include <optional>

namespace pixoranda {

namespace {

constexpr int busTimeoutMs = 500;
const QString busService = QStringLiteral("org.a11y.Bus");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The last answer any probe of the process had; GUI thread only.
std::optional<PermissionFlags>& lastAnswer()
{
    static std::optional<PermissionFlags> answer;
    return answer;
}

bool screenGranted() { return hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid())); }

QDBusMessage busCall(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/a11y/bus"), interface, method);
    message.setArguments(arguments);
    return message;
}

using Reply = std::optional<QDBusMessage>;

// Calls `message` on the session bus and hands the reply (or nothing, on any failure) to `done`,
// on the owner's thread.
void callAsync(QObject* owner, const QDBusMessage& message, std::function<void(const Reply&)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(owner, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, busTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        done(reply.type() == QDBusMessage::ReplyMessage ? Reply(reply) : std::nullopt);
    });
}

// The two questions of isAccessibilityTrusted, both sent at once: is there an accessibility bus,
// and is toolkit accessibility switched on. `done` learns whether both said yes.
void askWhetherTrusted(QObject* owner, std::function<void(bool)> done)
{
    struct Answers {
        std::optional<bool> address, enabled;
        std::function<void(bool)> done;
        void settle()
        {
            if (address && enabled)
                done(*address && *enabled);
        }
    };
    auto answers = std::make_shared<Answers>(Answers { {}, {}, std::move(done) });
    callAsync(owner, busCall(busService, QStringLiteral("GetAddress"), {}), [answers](const Reply& reply) {
        answers->address = reply && !reply->arguments().isEmpty() && !reply->arguments().constFirst().toString().isEmpty();
        answers->settle();
    });
    callAsync(owner, busCall(propertiesInterface, QStringLiteral("Get"), { statusInterface, QStringLiteral("IsEnabled") }),
        [answers](const Reply& reply) {
            answers->enabled = reply && !reply->arguments().isEmpty()
                && reply->arguments().constFirst().value<QDBusVariant>().variant().toBool();
            answers->settle();
        });
}

}

PermissionFlags SystemPermissionProbe::current()
{
    // Before the first answer: the screen is known at once, accessibility is not granted until
    // the bus says so.
    return lastAnswer().value_or(PermissionFlags { screenGranted(), false });
}

bool SystemPermissionProbe::isKnown() const { return lastAnswer().has_value(); }

void SystemPermissionProbe::probe()
{
    if (m_asking)
        return;
    m_asking = true;
    // The answer comes later either way; it is read when it is delivered, so a change announced
    // meanwhile is asked about rather than missed.
    QMetaObject::invokeMethod(this, [this] {
        AccessibilityStatusWatch& watch = AccessibilityStatusWatch::shared();
        if (const std::optional<bool> trusted = watch.trusted()) {
            finish(*trusted);
            return;
        }
        const int generation = watch.generation();
        askWhetherTrusted(this, [this, generation](bool trusted) {
            AccessibilityStatusWatch::shared().remember(trusted, generation);
            finish(trusted);
        });
    }, Qt::QueuedConnection);
}

void SystemPermissionProbe::finish(bool accessGranted)
{
    m_asking = false;
    const PermissionFlags flags { screenGranted(), accessGranted };
    lastAnswer() = flags;
    emit answered(flags);
}

void askForPermission(PermissionKind kind)
{
    if (kind == PermissionKind::screenRecording) {
        requestPermission(kind); // nothing to ask over D-Bus
        return;
    }
    QObject* owner = QCoreApplication::instance();
    if (!owner)
        return;
    callAsync(owner,
        busCall(propertiesInterface, QStringLiteral("Set"),
            { statusInterface, QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true)) }),
        [owner](const Reply&) {
            askWhetherTrusted(owner, [](bool trusted) {
                if (!trusted)
                    openPrivacyPane(PermissionKind::accessibility);
            });
        });
}

}
