#pragma once
#include "capture/AreaSelector.h"
#include "capture/CaptureService.h"
#include "capture/WindowInfo.h"
#include "mobile/ChromeMobileCapture.h"

#include <QSet>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace pixoranda {

// What the agent's capture tools ask of the capture subsystem, in one place: the real captures,
// window list, screens, area selector and permission check by default, so that headless tests can
// answer each call themselves. Completions come once, on the GUI thread.
class MCPCaptureServices {
public:
    using Completion = CaptureService::Completion;

    virtual ~MCPCaptureServices() = default;

    virtual void captureDisplayUnderPointer(Completion completion);
    virtual void captureDisplay(int index, Completion completion);
    virtual void captureWindow(WindowInfo window, Completion completion);
    // No frontmost-application hint: the agent asked, not the user at the keyboard.
    virtual void captureArea(Rect rect, QImage frozenPixels, Completion completion);
    virtual std::vector<WindowInfo> candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen);
    // The screens in the order "display" numbers them (the primary first), by name.
    virtual std::vector<QString> screenNames();
    virtual void selectArea(AreaSelector::Completion completion);
    virtual bool hasScreenRecordingAccess();
    virtual bool isAccessibilityTrusted();
    // What the screen capture can see now, for the self-test: displays and on-screen windows, or
    // why the display cannot be asked.
    struct ShareableContent {
        int displays = 0;
        int windows = 0;
    };
    using ShareableContentDone = std::function<void(std::expected<ShareableContent, QString>)>;
    virtual void shareableContent(ShareableContentDone done);
    // The browser run of the desktop-and-mobile target, its progress lines to `log` from any
    // thread. One capture object serves every call: its restore of the browser goes on after its
    // report, on timers and a worker thread that would stop with it.
    virtual void captureDesktopMobile(std::optional<std::uint32_t> windowID, ChromeMobileCapture::Log log,
                                      std::function<void(ChromeMobileCapture::RunResult)> completion);

    CaptureService service; // this process's own id

private:
    std::unique_ptr<ChromeMobileCapture> m_chrome;
    ChromeMobileCapture::Log m_chromeLog;
};

}
