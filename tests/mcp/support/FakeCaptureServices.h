#pragma once
#include "mcp/MCPCaptureServices.h"
#include "mcp/MCPServer.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pixoranda::test {

// The capture tools' services answered by the test: captures wait until the test completes them,
// and every call is written to `calls`.
class FakeCaptureServices final : public MCPCaptureServices {
public:
    std::vector<std::string> calls;
    std::vector<Completion> pending;
    std::vector<WindowInfo> windows;
    std::vector<QString> screens { QStringLiteral("LEFT"), QStringLiteral("RIGHT") };
    bool screenRecording = true;
    std::vector<AreaSelector::Completion> selections;
    std::optional<WindowInfo> capturedWindow;
    std::optional<int> capturedDisplay;
    std::optional<Rect> capturedArea;
    QImage capturedPixels;
    QSet<QString> skippedOwners;

    void captureDisplayUnderPointer(Completion completion) override
    {
        calls.push_back("screen");
        pending.push_back(std::move(completion));
    }
    void captureDisplay(int index, Completion completion) override
    {
        calls.push_back("display");
        capturedDisplay = index;
        pending.push_back(std::move(completion));
    }
    void captureWindow(WindowInfo window, Completion completion) override
    {
        calls.push_back("window");
        capturedWindow = window;
        pending.push_back(std::move(completion));
    }
    void captureArea(Rect rect, QImage pixels, Completion completion) override
    {
        calls.push_back("area");
        capturedArea = rect;
        capturedPixels = pixels;
        pending.push_back(std::move(completion));
    }
    std::vector<WindowInfo> candidateWindows(const QSet<QString>& skipped, bool includeOffScreen) override
    {
        calls.push_back(includeOffScreen ? "candidates+offscreen" : "candidates");
        skippedOwners = skipped;
        std::vector<WindowInfo> kept;
        for (const WindowInfo& window : windows)
            if (!skipped.contains(window.ownerName.value_or(QString())))
                kept.push_back(window);
        return kept;
    }
    std::vector<QString> screenNames() override { return screens; }
    void selectArea(AreaSelector::Completion completion) override
    {
        calls.push_back("select");
        selections.push_back(std::move(completion));
    }
    bool hasScreenRecordingAccess() override { return screenRecording; }
    bool accessibility = true;
    bool isAccessibilityTrusted() override { return accessibility; }
    std::expected<ShareableContent, QString> content = ShareableContent { 2, 7 };
    void shareableContent(ShareableContentDone done) override
    {
        calls.push_back("shareable content");
        done(content);
    }

    // The browser runs asked for, each waiting until the test completes it.
    struct DesktopMobileRun {
        std::optional<std::uint32_t> windowID;
        ChromeMobileCapture::Log log;
        std::function<void(ChromeMobileCapture::RunResult)> completion;
    };
    std::vector<DesktopMobileRun> desktopMobileRuns;
    void captureDesktopMobile(std::optional<std::uint32_t> windowID, ChromeMobileCapture::Log log,
                              std::function<void(ChromeMobileCapture::RunResult)> completion) override
    {
        calls.push_back("desktop_mobile");
        desktopMobileRuns.push_back({ windowID, std::move(log), std::move(completion) });
    }
};

// A server with its own store whose capture services are the fake, its tools routed; `result` is
// the last tool answer, there once the test completed the capture (or at once).
struct FakeCaptureServer {
    MCPSessionStore store;
    MCPServer server { store };
    std::shared_ptr<FakeCaptureServices> captures = std::make_shared<FakeCaptureServices>();
    std::optional<Json> result;

    FakeCaptureServer()
    {
        server.captureService = captures;
        server.routeBuiltInTools();
    }
    // A completion the test left waiting holds the tool's services, the fake among them: dropped
    // here, so that the fake does not keep itself.
    ~FakeCaptureServer()
    {
        captures->selections.clear();
        captures->pending.clear();
        captures->desktopMobileRuns.clear();
    }
    FakeCaptureServer(const FakeCaptureServer&) = delete;
    FakeCaptureServer& operator=(const FakeCaptureServer&) = delete;
    void call(const std::string& tool, const Json& arguments)
    {
        result.reset();
        server.dispatchTool(tool, arguments, [this](Json answer) { result = std::move(answer); });
    }
};

WindowInfo windowOf(std::uint32_t id, std::optional<QString> owner, std::optional<QString> title, Rect bounds = Rect(10, 20, 800, 600));

// A capture of the given pixel size with elements and regions as the tests need them.
Capture fakeCapture(int width, int height, Capture::Kind kind = Capture::Kind::window);

}
