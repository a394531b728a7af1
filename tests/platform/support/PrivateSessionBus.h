#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>

namespace pixoranda::test {

// A session bus of the test's own, so that switching accessibility on does not reach the shared
// bus the other tests use. Must be set up before this process first speaks D-Bus.
class PrivateSessionBus final {
public:
    PrivateSessionBus()
    {
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--nopidfile"),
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
    qint64 m_pid = 0;
};

}
