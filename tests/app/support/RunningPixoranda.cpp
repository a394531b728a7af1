/*
 * Runs the application as a child process and finds its windows and controls from outside, the way
 * another program would. The constructor prepares what the child reads at its start, so all of
 * that comes before the process is started. Window searches poll the window list, control searches
 * repeat a whole accessibility walk, and both give an empty result at their deadline. Frames from
 * a walk are fractions of the walked bounds and have to go through onScreen before they can be
 * clicked.
 */
#include "support/RunningPixoranda.h"

#include "AccessibilityHarness.h"
#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureWindows.h"
#include "mcp/MCPBridge.h"
#include "platform/Preferences.h"
#include "support/Xdotool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace pixoranda::test {

RunningPixoranda::RunningPixoranda(Options options)
{
    EXPECT_TRUE(startAccessibilityBus());
    setToolkitAccessibility(true);
    Preferences::shared().setBool(QStringLiteral("onboarding.completed"), true);
    // The child is a separate process, so the setting has to be written out before it starts.
    Preferences::shared().sync();
    // A socket left by an earlier run would make waitUntilLaunched succeed before this process is
    // ready.
    QFile::remove(MCPBridge::socketURL());
    if (options.accessibleTree)
        options.environment.emplace_back(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (!options.environment.empty()) {
        // setProcessEnvironment replaces the whole environment, so the additions go into a copy of
        // the current one; a name already there takes the new value.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : options.environment)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
    }
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PIXORANDA_EXECUTABLE), options.arguments);
    EXPECT_TRUE(m_process.waitForStarted(slowDeadlineMs));
}

RunningPixoranda::~RunningPixoranda()
{
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool RunningPixoranda::waitUntilLaunched()
{
    return waitUntil([&] {
        // The socket's file alone could outlast a process that has ended, so the process must be
        // running as well.
        return m_process.state() == QProcess::Running && QFileInfo(MCPBridge::socketURL()).exists();
    }, slowDeadlineMs);
}

namespace {

std::optional<WindowInfo> firstListed(const std::function<bool(const WindowInfo&)>& wanted, int timeoutMs)
{
    // A copy, since each poll's window list is gone when the poll ends.
    std::optional<WindowInfo> found;
    (void)waitUntil([&] {
        for (const WindowInfo& window : CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly))
            if (wanted(window)) {
                found = window;
                return true;
            }
        return false;
    }, timeoutMs);
    return found;
}

}

std::optional<WindowInfo> listedWindow(const QString& title, int timeoutMs)
{
    return firstListed([&](const WindowInfo& window) { return window.title == title; }, timeoutMs);
}

std::optional<WindowInfo> listedWindowOf(qint64 pid, int timeoutMs)
{
    return firstListed([&](const WindowInfo& window) { return window.pid == pid; }, timeoutMs);
}

// The pointer leads into `result`, which must outlive it.
const UIElementSnapshot* named(const AXSnapshotter::Result& result, const QString& title, const QString& role)
{
    for (const UIElementSnapshot& element : result.elements)
        if (element.title == title && (role.isEmpty() || element.role == role))
            return &element;
    return nullptr;
}

AXSnapshotter::Result walkWindows(const Rect& bounds)
{
    const std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
    const std::vector<AXWindowTarget> targets = CaptureWindows::snapshotTargets(windows, 12, bounds);
    return snapshotAccessibility(std::int32_t(QCoreApplication::applicationPid()), targets, std::nullopt, bounds);
}

QRectF onScreen(const Rect& unitFrame, const Rect& bounds)
{
    // With bounds starting at x 100 and 1000 wide, a unit x of 0.25 becomes 100 + 0.25 * 1000 =
    // 350.
    return { bounds.origin.x + unitFrame.origin.x * bounds.width(), bounds.origin.y + unitFrame.origin.y * bounds.height(),
        unitFrame.size.width * bounds.width(), unitFrame.size.height * bounds.height() };
}

std::optional<QRectF> findOnScreen(const Rect& bounds, const QString& title, const QString& role)
{
    std::optional<QRectF> found;
    (void)waitUntil([&] {
        const AXSnapshotter::Result result = walkWindows(bounds);
        // An element found without a width is not accepted yet; the next poll walks again.
        if (const UIElementSnapshot* element = named(result, title, role); element && element->frame.width() > 0)
            found = onScreen(element->frame, bounds);
        return found.has_value();
    }, slowDeadlineMs);
    return found;
}

void clickAt(QPointF point)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y())) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
}

}
