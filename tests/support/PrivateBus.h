#pragma once
#include "support/BusConfiguration.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pixoranda::test {

// A bus daemon of the test's own, with a configuration of its own: it starts only the installed
// services the test names (dconf's writer, for one), in the test's own environment and home.
class PrivateBus final {
public:
    explicit PrivateBus(const QStringList& services = {})
    {
        const QString configuration = writeBusConfiguration(m_folder.path(), services);
        if (configuration.isEmpty())
            return;
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + configuration, QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }
    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

}
