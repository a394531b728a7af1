#include "mcp/MCPDesktopMobile.h"

#include "capture/CaptureError.h"
#include "history/ScreenshotHistoryLog.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPToolHelpers.h"
#include "mcp/ToolArguments.h"
#include "model/SensitiveRegion.h"
#include "platform/BackgroundWork.h"
#include "platform/SerialQueue.h"
#include "render/AnnotationRenderer.h"
#include "render/ImageLayerStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace pixoranda {

namespace {

constexpr int mockupPictureSide = 1568;
constexpr double phoneShareOfHeight = 0.62;
constexpr double fallbackPhoneWidth = 0.2;

constexpr const char* chromeOnlySentence = "desktop_mobile works with Google Chrome only.";
constexpr const char* windowNumberSentence = "window_id: a window number from pixoranda_list_windows.";
constexpr const char* mockupStatus = "Captured the Chrome tab twice: desktop and mobile (Chrome is back as it was)";
constexpr const char* mockupNote
    = "shot_id is the finished mockup (MacBook + iPhone image layer on a background); edit it like any capture. The phone is an "
      "image mark with its own iPhone frame: change it with update (device: phone|tablet|none, status_bar, width via remove + "
      "image) or move. desktop_shot_id and mobile_shot_id are the plain shots. Sensitive info isn't hidden: use hide_sensitive "
      "on shot_id for the laptop; for the phone, hide_sensitive on mobile_shot_id and add it again with an image operation "
      "(device: phone).";

FrameStyle decoratedStyle(bool decorated)
{
    FrameStyle style;
    style.backgroundOn = decorated;
    style.kind = FrameStyle::Kind::gradient;
    style.colorIndex = 0;
    style.gradientIndex = 0;
    style.imageIndex = 0;
    style.customColor = RGB::white();
    style.customGradient = { RGB::fromHexValue(0x89F7FE), RGB::fromHexValue(0x66A6FF) };
    style.customImagePath.reset();
    style.padding = decorated ? FrameStyle::Padding::large : FrameStyle::Padding::medium;
    style.shadowOn = decorated;
    style.shadowAmount = 60;
    style.autoBalance = false;
    style.windowChrome = WindowChrome::Mode::off;
    style.shotSize.reset();
    return style;
}

// The browser's name as the assistant may give it: any channel of Chrome, or Chromium, which is
// what this system's browser runs as and whose name does not contain "chrome".
bool namesChrome(const std::string& app)
{
    const QString name = QString::fromStdString(app).toLower();
    return name.contains(u"chrome") || name.contains(u"chromium");
}

// "window_id" as a window number; absent when not given as a number. A number that is not one
// is refused rather than cut into another window's.
std::optional<std::uint32_t> windowNumber(const Json& arguments)
{
    const Json* given = argAny("window_id", arguments);
    if (!given || !given->is_number())
        return std::nullopt;
    const std::optional<std::int64_t> number = argInt("window_id", arguments);
    if (!number || *number < 0 || *number > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        throw MCPOperationError(windowNumberSentence);
    return std::uint32_t(*number);
}

Json sizeJSON(const QImage& image) { return Json::array({ image.width(), image.height() }); }

// The session's latest picture drawn at no more than `side` pixels on its longer side: the shot is
// reduced before it is drawn rather than the whole picture after, which draws the canvas, the
// devices and their shadows at a fraction of their full-size pixels.
QImage renderedWithin(const MCPSession& session, int side)
{
    const Capture& capture = *session.capture;
    const EditState& state = session.revision()->state;
    const double density = capture.pixelDensity();
    const Size canvas = canvasSize(capture, state);
    const double longest = std::max(canvas.width, canvas.height) * density;
    const int shotSide = std::max(capture.image.width(), capture.image.height());
    const int reducedSide = longest > side ? int(std::floor(shotSide * side / longest)) : shotSide;
    const AnnotationRenderer::Downscaled shot = AnnotationRenderer::downscale(capture.image, reducedSide, density);
    return AnnotationRenderer::renderOutput(shot.image, rendererInput(capture, state), shot.scale);
}

// The answer's picture is drawn and encoded off the GUI thread: the sessions are made, and
// the GUI thread goes back to its windows and to other requests while the picture takes shape.
// The answer is given back on the GUI thread.
void answerLater(MCPServer::DesktopMobileSessions made, MCPServer::ToolDone done)
{
    const auto answer = std::make_shared<MCPServer::ToolDone>(std::move(done));
    const auto task = [made = std::move(made), answer] {
        MCPServer::ToolOutcome outcome;
        try {
            outcome = MCPServer::desktopMobileAnswer(made);
        } catch (...) {
            outcome = std::current_exception();
        }
        runOnMain([answer, outcome = std::move(outcome)] { (*answer)(outcome); });
    };
    // On the work the quit ends and waits for: a thread of its own went on rendering, and then
    // posted to the application object, while that was being destroyed.
    if (!BackgroundWork::current().start(BackgroundWork::Pool::captureTasks, task))
        (*answer)(std::make_exception_ptr(CaptureError::quitting));
}

}

FrameStyle phoneFrameStyle() { return decoratedStyle(false); }

FrameStyle mockupFrameStyle() { return decoratedStyle(true); }

std::span<const Json> laptopDeviceOperations()
{
    static const std::vector<Json> operations { Json { { "op", "device" }, { "value", "laptop" } } };
    return operations;
}

Json phoneImageOperation(const std::string& mobileSessionID, double phoneWidth, double phoneHeight, double canvasWidth,
                         double canvasHeight)
{
    const bool measured = phoneWidth > 0 && phoneHeight > 0 && canvasWidth > 0 && canvasHeight > 0;
    const double width = measured ? (phoneWidth / phoneHeight) * (canvasHeight * phoneShareOfHeight) / canvasWidth : fallbackPhoneWidth;
    return Json {
        { "op", "image" },
        { "shot_id", mobileSessionID },
        { "layer", "background" },
        { "units", "fraction" },
        { "at", Json { { "point", Json::array({ 0.19, 0.6 }) } } },
        { "width", width },
        { "shadow", true },
        { "corner_radius", 0 },
        { "device", "phone" },
        { "status_bar", "auto" },
    };
}

MCPSession MCPServer::makeSessionWithOperations(MCPSession session, std::span<const Json> operations, const std::string& note)
{
    const MCPRevision* last = session.revision();
    EditState state = last->state;
    MCPOperations interpreter;
    interpreter.capture = session.capture;
    interpreter.renderSession = [this](const std::string& id) { return renderLatestRevision(id, store); };
    for (const MCPOperationResult& result : interpreter.apply(operations, state))
        if (!result.ok)
            throw MCPOperationError("Couldn't build the mockup: " + result.json().dump());
    session.addRevision(std::move(state), note, store.now());
    store.sessions[session.id] = session;
    return session;
}

void MCPServer::captureDesktopMobile(const Json& arguments, ToolDone done)
{
    // Both checked before the browser is touched: a refused call presses no key.
    if (const std::optional<std::string> app = argString("app", arguments); app && !namesChrome(*app))
        throw MCPOperationError(chromeOnlySentence);
    const std::optional<std::uint32_t> windowID = windowNumber(arguments);
    const auto log = [](const QString& line) { ScreenshotHistoryLog::post(ScreenshotHistoryLog::Kind::mobileCapture, line); };
    captureService->captureDesktopMobile(windowID, log, [this, done](ChromeMobileCapture::RunResult result) {
        if (!result) {
            if (const auto* own = std::get_if<MobileCaptureError>(&result.error().error))
                done(std::make_exception_ptr(MCPOperationError(own->description().toStdString())));
            else
                done(std::make_exception_ptr(std::get<CaptureError>(result.error().error)));
            return;
        }
        try {
            answerLater(desktopMobileSessions(std::move(result->desktop), std::move(result->mobile)), std::move(done));
        } catch (...) {
            done(std::current_exception());
        }
    });
}

MCPServer::DesktopMobileSessions MCPServer::desktopMobileSessions(Capture desktopCapture, Capture mobileCapture)
{
    const auto desktop = std::make_shared<const Capture>(std::move(desktopCapture));
    const auto mobile = std::make_shared<const Capture>(std::move(mobileCapture));
    const std::string desktopID = store.create(desktop).id;
    const std::string mobileID = store.create(mobile, phoneFrameStyle()).id;
    // A failed step leaves the three sessions as far as they got: the run has driven the
    // user's browser already, and the shots stay in the store like any other capture.
    MCPSession mockup = makeSessionWithOperations(store.create(desktop, mockupFrameStyle()), laptopDeviceOperations(), "MacBook frame");
    const int w = mobile->image.width(), h = mobile->image.height();
    const DeviceFrame phone = forImageLayer(DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::automatic, mobile->image);
    const Size framedPhone = phone.layout(Size { double(w), double(h) }).canvas;
    const Size canvas = canvasSize(*mockup.capture, mockup.revision()->state);
    const Json placePhone = phoneImageOperation(mobileID, framedPhone.width, framedPhone.height, canvas.width, canvas.height);
    mockup = makeSessionWithOperations(std::move(mockup), std::span(&placePhone, 1), "Phone on the laptop");

    Json sensitive = Json::array();
    for (const Capture* capture : { desktop.get(), mobile.get() })
        for (const SensitiveRegion& region : capture->sensitive)
            sensitive.push_back(rawValue(region.kind));
    Json facts {
        { "status", mockupStatus },
        { "shot_id", mockup.id },
        { "revision_id", mockup.revision()->id },
        { "desktop_shot_id", desktopID },
        { "mobile_shot_id", mobileID },
        { "app", optionalText(desktop->appName) },
        { "title", optionalText(desktop->windowTitle) },
        { "desktop_size", sizeJSON(desktop->image) },
        { "mobile_size", sizeJSON(mobile->image) },
        { "sensitive_found", std::move(sensitive) },
        { "note", mockupNote },
    };
    return { std::move(facts), std::move(mockup) };
}

Json MCPServer::desktopMobileAnswer(const DesktopMobileSessions& made)
{
    Json content = Json::array({ textContent(made.facts) });
    if (std::optional<Json> item = imageContent(renderedWithin(made.mockup, mockupPictureSide), mockupPictureSide))
        content.push_back(std::move(*item));
    return Json { { "content", std::move(content) } };
}

}
