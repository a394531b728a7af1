/*
 * Opens the accessibility bus and lists the applications on it. connection() asks the session bus
 * for the address and keeps the resulting connection for later callers; applications() works on
 * such a connection, reads the registry's children and pairs each with its process id. Failure
 * shows as an empty optional or an empty list, and a new attempt is made only by the next call.
 */
#include "platform/AtSpiBus.h"

#include "platform/AtSpiReplies.h"

#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <atomic>
#include <mutex>

namespace pixoranda::AtSpiBus {

namespace {

constexpr int addressTimeoutMs = 1000;

std::optional<QString> busAddress()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(call, QDBus::Block, addressTimeoutMs);
    std::optional<QString> address = AtSpiReplies::string(reply);
    if (!address || address->isEmpty())
        return std::nullopt;
    return address;
}

}

std::optional<QDBusConnection> connection()
{
    static std::mutex mutex;
    static std::optional<QDBusConnection> shared;
    static int generation = 0;
    // Held through the blocking address call too, so threads that arrive meanwhile wait and then
    // find the connection already made.
    std::lock_guard lock(mutex);
    if (shared && shared->isConnected())
        return shared;
    if (shared) {
        // Qt keeps connections in a table of its own by name, so the dead one must be removed
        // there as well as dropped here.
        QDBusConnection::disconnectFromBus(shared->name());
        shared.reset();
    }
    const std::optional<QString> address = busAddress();
    if (!address)
        return std::nullopt;
    // A new number for each attempt, because connectToBus returns the existing connection when a
    // name is already in use.
    const QString name = QStringLiteral("pixoranda-accessibility-%1").arg(++generation);
    QDBusConnection bus = QDBusConnection::connectToBus(*address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return std::nullopt;
    }
    shared = bus;
    return shared;
}

std::vector<AtSpiApplication> applications(const QDBusConnection& bus, int timeoutMs)
{
    const QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/accessible/root"), QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    const std::optional<std::vector<AtSpiObject>> roots = AtSpiReplies::objectList(bus.call(list, QDBus::Block, timeoutMs));
    if (!roots)
        return {};
    // Every id is asked at once; the bus daemon answers them in order.
    std::vector<QDBusPendingCall> calls;
    calls.reserve(roots->size());
    for (const AtSpiObject& root : *roots) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        call << root.service;
        calls.push_back(bus.asyncCall(call, timeoutMs));
    }
    std::vector<AtSpiApplication> applications;
    for (size_t i = 0; i < calls.size(); ++i) {
        // Replies are taken in the order of the calls, so index i means the same application in
        // calls and in roots.
        calls[i].waitForFinished();
        const std::optional<std::uint32_t> pid = AtSpiReplies::unsignedNumber(calls[i].reply());
        if (pid && *pid > 0)
            applications.push_back({ (*roots)[i], std::int32_t(*pid) });
    }
    return applications;
}

}
