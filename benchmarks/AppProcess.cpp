/*
 * Starts the application's surroundings and measures the application from outside. The parts build
 * on one another: the X server yields a display name, the home turns it into an environment, and
 * the desktop session adds its bus address to a copy of that environment. The measuring functions
 * take a process id and read /proc afresh on each call, while the window functions run xdotool in
 * the environment they are given. Failures come back as an empty optional, an empty list or false.
 */
#include "AppProcess.h"
#include "support/HomeProcesses.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <unistd.h>

namespace pixoranda::bench {

// Xvfb inherits the write end of a pipe and reports the display number there once it accepts
// connections, so the blocking read also waits for the server to be up. When the pipe or the
// server fails, m_display stays empty.
OwnDisplay::OwnDisplay(const QString& screen)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return;
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({ QStringLiteral("-displayfd"), QString::number(pipe[1]), QStringLiteral("-noreset"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen });
    // The child holds its own copy of the write end after the start. Ours has to be closed before
    // the read, or the read would never see the end of the pipe if Xvfb quit without writing.
    m_server.start();
    ::close(pipe[1]);
    char text[16] {};
    const ssize_t n = ::read(pipe[0], text, sizeof text - 1);
    ::close(pipe[0]);
    // The server writes a line such as "99\n", which becomes ":99".
    if (n > 0)
        m_display = QStringLiteral(":") + QString::fromLatin1(text).trimmed();
}

OwnDisplay::~OwnDisplay()
{
    m_server.terminate();
    m_server.waitForFinished(3000);
}

AppHome::AppHome(const QString& display, bool tourDone)
{
    // QFile creates no folders, so this one must exist before the preferences are opened.
    QDir(m_home.path()).mkpath(QStringLiteral("config/Pixoranda"));
    if (tourDone) {
        QFile preferences(m_home.path() + QStringLiteral("/config/Pixoranda/Pixoranda.conf"));
        if (preferences.open(QIODevice::WriteOnly))
            preferences.write("[General]\nonboarding.completed=true\n");
    }

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("DISPLAY"), display);
    m_environment.insert(QStringLiteral("HOME"), m_home.path());
    // CONFIG gives XDG_CONFIG_HOME with the folder "config" in the home. The lower-case name must
    // match the folder the preferences were written to above, or they would not be found.
    for (const char* name : { "CONFIG", "DATA", "CACHE", "STATE", "RUNTIME" })
        m_environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
            m_home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower());
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
    // An inherited value such as "offscreen" would keep the application's windows off the X
    // display.
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

AppHome::~AppHome() { test::endProcessesWithHome(m_home.path()); }

std::optional<long long> cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last one. Field 0 here is the process state, the third of the
    // line, which puts user time at 11 and system time at 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

namespace {

// A "VmRSS:"-like line of the process's status, in MiB.
std::optional<double> statusMegabytes(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel gives these values in kB: "VmRSS:  204800 kB" is cut to "204800" and returned as
    // 200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024;
    return std::nullopt;
}

}

std::optional<double> residentMegabytes(qint64 pid) { return statusMegabytes(pid, "VmRSS:"); }

std::optional<double> peakResidentMegabytes(qint64 pid) { return statusMegabytes(pid, "VmHWM:"); }

std::optional<int> threadCount(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return std::nullopt;
}

// Compares the tick count every 200 ms; five unchanged readings in a row make the idle second, and
// one change starts the count again. The first reading has nothing to compare with, so success
// takes at least six turns, about 1.2 s. False means either that the process could not be read or
// that the 150 turns ran out.
bool waitUntilIdle(qint64 pid)
{
    std::optional<long long> last;
    int quietTurns = 0;
    for (int turn = 0; turn < 150 && quietTurns < 5; ++turn) {
        QThread::msleep(200);
        const auto ticks = cpuTicks(pid);
        if (!ticks)
            return false;
        quietTurns = (last && *ticks == *last) ? quietTurns + 1 : 0;
        last = ticks;
    }
    return quietTurns >= 5;
}

namespace {

// Blocks until the program ends, for at most ten seconds. A program that cannot start gives an
// empty string, the same as one that printed nothing.
QString run(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first visible window of the process with that title, waiting up to ten seconds.
}

std::optional<QString> windowNamed(const QProcessEnvironment& environment, qint64 pid, const QString& title)
{
    for (int turn = 0; turn < 100; ++turn) {
        // xdotool takes the name as a regular expression; the anchors keep a longer title that
        // merely contains this one from matching. It prints one window id per line.
        const QString found = run(environment, QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
        if (!found.isEmpty())
            return found.split(u'\n').front();
        QThread::msleep(100);
    }
    return std::nullopt;
}

QStringList visibleWindowsNamed(const QProcessEnvironment& environment, qint64 pid, const QString& title)
{
    const QString found = run(environment, QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
    return found.isEmpty() ? QStringList() : found.split(u'\n');
}

// Closes the window as the window manager's close key does, and waits until it is gone.
bool closeWithAltF4(const QProcessEnvironment& environment, qint64 pid, const QString& title)
{
    const std::optional<QString> window = windowNamed(environment, pid, title);
    if (!window)
        return false;
    // The key press below names no window and goes to the one with the focus, so the activation
    // has to be complete first. Both steps need a running window manager.
    run(environment, QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window });
    run(environment, QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("alt+F4") });
    // Asks directly instead of through windowNamed, which would wait its full ten seconds once the
    // window is gone.
    for (int turn = 0; turn < 50; ++turn) {
        const QString found = run(environment, QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                QStringLiteral("--name"), QStringLiteral("^%1$").arg(title) });
        if (found.isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

DesktopSession::DesktopSession(QProcessEnvironment environment)
    : m_environment(std::move(environment))
{
    m_bus.setProcessEnvironment(m_environment);
    // With --nofork the daemon stays the process that m_bus controls, and its address arrives on
    // standard output as the first line. Without that line the constructor returns early and
    // m_ready stays false.
    m_bus.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(5000))
        return;
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(m_bus.readLine()).trimmed());
    // Set only now, so that openbox gets the bus address too.
    m_windowManager.setProcessEnvironment(m_environment);
    m_windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    m_ready = m_windowManager.waitForStarted();
    QThread::msleep(1000); // it takes over the screen
}

DesktopSession::~DesktopSession()
{
    // The window manager was started with the bus's address, so it ends before the bus does.
    for (QProcess* process : { &m_windowManager, &m_bus }) {
        process->terminate();
        process->waitForFinished(3000);
    }
}

}
