/*
 * Passes the agent's capture requests on to the capture service, the area selector, the permission
 * checks and the browser capture, adapting arguments where their signatures differ. Most methods
 * are a single forwarding call that hands the completion over. The browser capture is the one with
 * state: its object is made at the first request and kept, together with the log of the latest
 * one.
 */
#include "mcp/MCPCaptureServices.h"

#include "capture/CaptureWindows.h"
#include "platform/Permissions.h"
#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

namespace pixoranda {

void MCPCaptureServices::captureDisplayUnderPointer(Completion completion) { service.captureDisplayUnderPointer(std::move(completion)); }

void MCPCaptureServices::captureDisplay(int index, Completion completion) { service.captureDisplay(index, std::move(completion)); }

void MCPCaptureServices::captureWindow(WindowInfo window, Completion completion)
{
    service.captureWindow(std::move(window), std::move(completion));
}

void MCPCaptureServices::captureArea(Rect rect, QImage frozenPixels, Completion completion)
{
    service.captureArea(rect, std::nullopt, std::move(completion), std::move(frozenPixels));
}

std::vector<WindowInfo> MCPCaptureServices::candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen)
{
    return CaptureService::candidateWindows(skippedOwners, includeOffScreen);
}

std::vector<QString> MCPCaptureServices::screenNames()
{
    std::vector<QString> names;
    // A name's position here is the number a "display" request is checked against, so the order
    // must stay that of the screens list.
    for (const QScreen* screen : QGuiApplication::screens())
        names.push_back(screen->name());
    return names;
}

void MCPCaptureServices::selectArea(AreaSelector::Completion completion) { AreaSelector::selectArea(std::move(completion)); }

bool MCPCaptureServices::hasScreenRecordingAccess() { return pixoranda::hasScreenRecordingAccess(service.ownPID); }

// The namespace qualifier is needed: the bare name would find this method itself and recurse
// without end.
bool MCPCaptureServices::isAccessibilityTrusted() { return pixoranda::isAccessibilityTrusted(); }

void MCPCaptureServices::shareableContent(ShareableContentDone done)
{
    if (!X11Connection::isAvailable()) {
        // Answers before returning, so a caller must be ready for its callback to run inside this
        // call.
        done(std::unexpected(QStringLiteral("The X display can't be reached.")));
        return;
    }
    const auto windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
    done(ShareableContent { int(QGuiApplication::screens().size()), int(windows.size()) });
}

void MCPCaptureServices::captureDesktopMobile(std::optional<std::uint32_t> windowID, ChromeMobileCapture::Log log,
                                              std::function<void(ChromeMobileCapture::RunResult)> completion)
{
    constexpr double devToolsTimeout = 6;
    constexpr double layoutTimeout = 4;
    // Set before the capture starts. The callback below is made only once and looks this member up
    // for each line, so a later request's lines reach its own log and not the first one's.
    m_chromeLog = std::move(log);
    if (!m_chrome)
        m_chrome = std::make_unique<ChromeMobileCapture>(service, [this](const QString& line) { m_chromeLog(line); }, devToolsTimeout,
            layoutTimeout);
    m_chrome->capture(windowID, std::move(completion));
}

}
