#pragma once
// The real application in a benchmark: a private X server, an empty home with the welcome tour
// done, and the process's processor time as /proc reports it.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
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
// welcome tour is done, and the display to run on.
class AppHome final {
public:
    explicit AppHome(const QString& display);
    const QProcessEnvironment& environment() const { return m_environment; }
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// Processor time used so far (user + system, in clock ticks).
std::optional<long long> cpuTicks(qint64 pid);
// Idle: no processor time used for a whole second (gives up after 30 s).
bool waitUntilIdle(qint64 pid);

}
