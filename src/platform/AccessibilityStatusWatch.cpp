/*
 * Keeps the last answer about the permission until something may have made it stale. A caller
 * reads generation(), asks the bus, then passes the answer to remember() with that number. A
 * status change and a change of the name's owner both end in forget(). Without a working
 * subscription no change would be noticed, so trusted() then gives no answer at all.
 */
#include "platform/AccessibilityStatusWatch.h"

#include "platform/EndsWithApplication.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace pixoranda {

AccessibilityStatusWatch& AccessibilityStatusWatch::shared()
{
    static AccessibilityStatusWatch* watch = endsWithApplication(new AccessibilityStatusWatch);
    return *watch;
}

AccessibilityStatusWatch::AccessibilityStatusWatch()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString service = QStringLiteral("org.a11y.Bus");
    m_owner = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &AccessibilityStatusWatch::forget);
    // Only the bus daemon answers these two, never the launcher itself.
    m_watching = bus.connect(service, QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this, SLOT(statusChanged(QString, QVariantMap, QStringList)));
}

std::optional<bool> AccessibilityStatusWatch::trusted() const
{
    if (!m_watching || !m_trusted || m_age.elapsed() > maximumAgeMs)
        return std::nullopt;
    return m_trusted;
}

void AccessibilityStatusWatch::remember(bool trusted, int askedAtGeneration)
{
    // A change came while the question was under way; the answer may describe the state before it
    // and is dropped.
    if (askedAtGeneration != m_generation)
        return;
    m_trusted = trusted;
    m_age.start();
}

void AccessibilityStatusWatch::statusChanged(const QString& interface, const QVariantMap&, const QStringList&)
{
    if (interface == QStringLiteral("org.a11y.Status"))
        forget();
}

void AccessibilityStatusWatch::forget()
{
    ++m_generation;
    m_trusted.reset();
}

}
