#pragma once
// The real application in a benchmark: a private X server, an empty home with the welcome tour
// done (or due), a session bus and a window manager, and the process's processor time as /proc
// reports it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace pixoranda::bench {

// A private X server that picks its own display number; stopped with the object.
class OwnDisplay final {
public:
    explicit OwnDisplay(const QString& screen = QStringLiteral("2560x1600x24"));
    ~OwnDisplay();
    const std::optional<QString>& display() const { return m_display; }

private:
    QProcess m_server;
    std::optional<QString> m_display;
};

// A home of its own for the application: every XDG folder inside it, preferences saying the
// welcome tour is done (unless `tourDone` is false), and the display to run on. Without an
// accessibility bus a done tour still comes back at its Accessibility step.
class AppHome final {
public:
    explicit AppHome(const QString& display, bool tourDone = true);
    // Whatever still runs with this home (the application, the services its bus started) ends
    // first: it would write into the home after it is gone.
    ~AppHome();
    AppHome(const AppHome&) = delete;
    AppHome& operator=(const AppHome&) = delete;
    const QProcessEnvironment& environment() const { return m_environment; }
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// Processor time used so far (user + system, in clock ticks).
std::optional<long long> cpuTicks(qint64 pid);
// Resident memory (VmRSS) in MiB.
std::optional<double> residentMegabytes(qint64 pid);
// The highest resident memory of its life so far (VmHWM) in MiB.
std::optional<double> peakResidentMegabytes(qint64 pid);
// The process's threads, as /proc counts them.
std::optional<int> threadCount(qint64 pid);
// Idle: no processor time used for a whole second (gives up after 30 s).
bool waitUntilIdle(qint64 pid);

// A session bus and openbox on the display the environment names; stopped with the object.
class DesktopSession final {
public:
    explicit DesktopSession(QProcessEnvironment environment);
    ~DesktopSession();
    bool isReady() const { return m_ready; }
    // The environment given, with the session bus's address.
    const QProcessEnvironment& environment() const { return m_environment; }

private:
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_windowManager;
    bool m_ready = false;
};

// The process's visible window of that title, once it shows (within ten seconds).
std::optional<QString> windowNamed(const QProcessEnvironment& environment, qint64 pid, const QString& title);
// Every visible window of the process of that title now, without waiting.
QStringList visibleWindowsNamed(const QProcessEnvironment& environment, qint64 pid, const QString& title);
// Closes that window as the window manager's close key does, and waits until it is gone.
bool closeWithAltF4(const QProcessEnvironment& environment, qint64 pid, const QString& title);
// The welcome tour's window keeps its pictures moving: closed, so that the app can go idle.
constexpr const char* welcomeTourTitle = "Welcome to Pixoranda";

}
