#pragma once
// The tray application as an agent meets it: on its own display and home, under a window manager
// with a session bus, its welcome tour closed, idle, its agent socket answering.
#include "AppProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace pixoranda::bench {

class RunningAgentApp final {
public:
    // On a screen of that size (Xvfb's -screen argument).
    explicit RunningAgentApp(const QString& screen = QStringLiteral("2560x1600x24"));
    ~RunningAgentApp();
    RunningAgentApp(const RunningAgentApp&) = delete;
    RunningAgentApp& operator=(const RunningAgentApp&) = delete;

    bool isReady() const { return m_ready; }
    qint64 pid() const { return m_app.processId(); }
    QString home() const { return m_home->path(); }
    QString socketPath() const;
    // The application's environment: its display, home and session bus.
    const QProcessEnvironment& environment() const { return m_session->environment(); }

private:
    OwnDisplay m_display;
    std::unique_ptr<AppHome> m_home;
    std::unique_ptr<DesktopSession> m_session;
    QProcess m_app;
    bool m_ready = false;
};

}
