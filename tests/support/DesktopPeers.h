#pragma once
#include "platform/Compositor.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <functional>

namespace pixoranda::test {

// A program of the desktop that a test needs on its display (a compositing manager, a tray host),
// started by the test and stopped by its id when the test ends; `isReady` once it has taken up
// its job.
class DesktopPeer {
public:
    DesktopPeer(const QString& program, const QStringList& arguments, const std::function<bool()>& taken)
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(program, arguments);
        m_ready = m_process.waitForStarted(5000) && QTest::qWaitFor(taken, 10000);
        // It has claimed its selection; give it a moment to draw its first frame or its panel.
        QTest::qWait(300);
    }
    virtual ~DesktopPeer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    DesktopPeer(const DesktopPeer&) = delete;
    DesktopPeer& operator=(const DesktopPeer&) = delete;

    bool isReady() const { return m_ready && m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// picom, drawing with XRender and none of the user's settings; with fading, windows fade in and
// out when they are mapped and unmapped.
class CompositorProcess final : public DesktopPeer {
public:
    explicit CompositorProcess(bool fading)
        : DesktopPeer(QStringLiteral("picom"), arguments(fading), [] { return Compositor::isRunning(); })
    {
    }
    ~CompositorProcess() override = default;

private:
    static QStringList arguments(bool fading)
    {
        QStringList list { QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null") };
        if (fading)
            list << QStringLiteral("-f");
        return list;
    }
};

// openbox, a window manager with EWMH activation; ready once it has announced its work area (the
// last thing it sets on the root window).
class WindowManagerProcess final : public DesktopPeer {
public:
    WindowManagerProcess()
        : DesktopPeer(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") }, [] { return announced(); })
    {
    }
    ~WindowManagerProcess() override = default;

private:
    static bool announced()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA") });
        xprop.waitForFinished(3000);
        return xprop.readAllStandardOutput().contains("=");
    }
};

// trayer, an XEmbed tray host: a panel along the top edge whose tray takes icons.
class TrayHostProcess final : public DesktopPeer {
public:
    TrayHostProcess()
        : DesktopPeer(QStringLiteral("trayer"),
              { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                  QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                  QStringLiteral("--heighttype"), QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24") },
              [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    {
    }
    ~TrayHostProcess() override = default;
};

}
