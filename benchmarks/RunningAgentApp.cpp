#include "RunningAgentApp.h"

#include "AgentSocketClient.h"

#include <cstdio>

namespace pixoranda::bench {

RunningAgentApp::RunningAgentApp(const QString& screen)
    : m_display(screen)
{
    if (!m_display.display())
        return;
    m_home = std::make_unique<AppHome>(*m_display.display());
    m_session = std::make_unique<DesktopSession>(m_home->environment());
    if (!m_session->isReady())
        return;
    makeAgentPicturesFolder(m_home->path());
    m_app.setProcessEnvironment(m_session->environment());
    m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_app.setStandardErrorFile(QProcess::nullDevice()); // the bridge logs each tool call
    m_app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
    if (!m_app.waitForStarted())
        return;
    // The tour's window keeps its pictures moving: closed, so that the app can go idle.
    closeWithAltF4(m_session->environment(), m_app.processId(), QString::fromLatin1(welcomeTourTitle));
    m_ready = waitForAgentSocket(socketPath(), 20000) && waitUntilIdle(m_app.processId());
    if (!m_ready)
        std::fprintf(stderr, "the application at %s did not answer or settle\n", qPrintable(socketPath()));
}

RunningAgentApp::~RunningAgentApp()
{
    m_app.terminate();
    m_app.waitForFinished(5000);
}

QString RunningAgentApp::socketPath() const { return agentSocketPath(m_home->path()); }

}
