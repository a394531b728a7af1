#pragma once
#include "support/BusConfiguration.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

namespace pixoranda::test {

// A session bus of the test's own, so that switching accessibility on does not reach the shared
// bus the other tests use. It starts none of the services installed on the machine. Must be set up
// before this process first speaks D-Bus.
class PrivateSessionBus final {
public:
    PrivateSessionBus()
    {
        const QString configuration = writeBusConfiguration(m_folder.path());
        if (configuration.isEmpty())
            return;
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + configuration, QStringLiteral("--fork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1") });
        daemon.waitForFinished(5000);
        const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (lines.size() < 2)
            return;
        m_pid = lines[1].toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", lines[0].toUtf8());
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    bool started() const { return m_pid > 0; }

private:
    QTemporaryDir m_folder;
    qint64 m_pid = 0;
};

}
