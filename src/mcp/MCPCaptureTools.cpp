/*
 * Carries out the agent's capture and window-listing tools. A capture request is sorted by its
 * target, its arguments are checked, and the matching capture is started through the capture
 * services; when the picture arrives it becomes a new session, and the reply describes that
 * session with facts and a reduced picture. Requests that cannot start are refused by throwing,
 * while a capture that fails after starting reports through the completion. Listing and window
 * matching draw on the same filtered candidates, so what is listed can be asked for.
 */
#include "capture/CaptureError.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPToolHelpers.h"
#include "mcp/ToolArguments.h"
#include "model/SensitiveRegion.h"

namespace pixoranda {

namespace {

constexpr int capturePictureSide = 1024;
constexpr std::size_t listedWindows = 40;
constexpr std::size_t describedWindows = 15;
// In screen points, for each side of a requested region.
constexpr double smallestRegionSide = 4;

constexpr const char* coordinatesText
    = "Marks on the screenshot use these pixels (width × height) or 0–1 fractions. The picture shown is the raw "
      "capture, before any background or framing, scaled down to save tokens. For exact positions call "
      "pixoranda_preview with \"region\" to zoom in.";

// The bounds are x, y, width, height, the order a region's "rect" takes. An owner or title the
// window lacks becomes an empty text, so the keys are always present.
Json windowJSON(const WindowInfo& window)
{
    return Json {
        { "window_id", window.id },
        { "app", window.ownerName.value_or(QString()).toStdString() },
        { "title", window.title.value_or(QString()).toStdString() },
        { "bounds", Json::array({ double(window.bounds.origin.x), double(window.bounds.origin.y), double(window.bounds.size.width),
                        double(window.bounds.size.height) }) },
    };
}

std::string windowDescriptions(const std::vector<WindowInfo>& candidates)
{
    std::string text;
    // Keeps the error message short: of 20 candidates only the first 15 are named, in their given
    // order, separated by "; ".
    for (std::size_t i = 0; i < candidates.size() && i < describedWindows; ++i) {
        if (i > 0)
            text += "; ";
        text += candidates[i].ownerName.value_or(QStringLiteral("?")).toStdString() + " — "
            + candidates[i].title.value_or(QString()).toStdString();
    }
    return text;
}

// The candidate the "window" target names: by its exact number, else by parts of its owner's name
// and title in any case.
std::optional<WindowInfo> matchWindow(const Json& arguments, const std::vector<WindowInfo>& candidates)
{
    // A numeric id decides alone, and app and title are then not looked at. An id sent as text,
    // such as "12", is passed over, and the search goes by app and title.
    if (argAny("window_id", arguments) && argAny("window_id", arguments)->is_number()) {
        // In 64 bits: a number beyond the window numbers' range matches none rather than wrapping.
        const std::optional<std::int64_t> id = argInt("window_id", arguments);
        for (const WindowInfo& window : candidates)
            if (id && std::int64_t(window.id) == *id)
                return window;
        return std::nullopt;
    }
    const std::optional<std::string> app = argString("app", arguments);
    const std::optional<std::string> title = argString("title", arguments);
    if (!app && !title)
        throw MCPOperationError("window needs \"app\", \"title\" or \"window_id\".");
    // Both sides are lowered, so "fire" finds "Firefox". When app and title are both given, both
    // must match, and the first candidate that passes wins. An empty text is contained in every
    // name and so rules nothing out.
    const QString appText = app ? QString::fromStdString(*app).toLower() : QString();
    const QString titleText = title ? QString::fromStdString(*title).toLower() : QString();
    for (const WindowInfo& window : candidates) {
        if (app && !window.ownerName.value_or(QString()).toLower().contains(appText))
            continue;
        if (title && !window.title.value_or(QString()).toLower().contains(titleText))
            continue;
        return window;
    }
    return std::nullopt;
}

}

// Given to the candidate search as owners to skip, so that "front_window" picks the user's window
// and not the assistant's or this application's own. The set is built once and handed out by
// reference.
const QSet<QString>& MCPServer::assistantAppNames()
{
    // The names as the assistants' windows report their owners elsewhere, and the process names
    // they run under here.
    static const QSet<QString> names { QStringLiteral("Claude"), QStringLiteral("ChatGPT"), QStringLiteral("Pixoranda"),
        QStringLiteral("Corvatile"), QStringLiteral("claude"), QStringLiteral("claude-desktop"), QStringLiteral("chatgpt"),
        QStringLiteral("pixoranda") };
    return names;
}

// The session must already hold a capture, which is read here unchecked. Width and height are
// those of the full capture, not of the reduced picture, because marks are placed in the full
// capture's pixels.
Json MCPServer::captureResult(const MCPSession& session, const std::string& status)
{
    const Capture& capture = *session.capture;
    Json sensitive = Json::array();
    // One entry per region, so a kind found three times is listed three times.
    for (const SensitiveRegion& region : capture.sensitive)
        sensitive.push_back(rawValue(region.kind));
    const Json facts {
        { "status", status },
        { "shot_id", session.id },
        { "revision_id", session.revision() ? session.revision()->id : std::string("r1") },
        { "width", capture.image.width() },
        { "height", capture.image.height() },
        { "scale", capture.pixelDensity() },
        { "kind", rawValue(capture.kind) },
        { "app", optionalText(capture.appName) },
        { "title", optionalText(capture.windowTitle) },
        { "element_count", capture.elements.size() },
        { "sensitive_found", std::move(sensitive) },
        { "note", optionalText(capture.elementsNote) },
        { "coordinates", coordinatesText },
    };
    Json content = Json::array({ textContent(facts) });
    // The text always comes first; when no picture can be made, the reply is the text alone.
    if (std::optional<Json> picture = imageContent(capture.image, capturePictureSide))
        content.push_back(std::move(*picture));
    return Json { { "content", std::move(content) } };
}

// Either throws before a capture has started, without calling done, or leaves the answer to done.
// A new branch must keep to one of the two, or the call would be answered twice or not at all.
void MCPServer::capture(const Json& arguments, ToolDone done)
{
    // A call without a target captures the front window.
    const std::string target = argString("target", arguments).value_or("front_window");
    // Every capture answers here, on the GUI thread, whenever it is ready.
    auto finish = [this, done](CaptureService::Result result) {
        // The error is wrapped, not thrown: this may run after capture has returned, when no
        // caller is left on the stack to catch it.
        if (!result) {
            done(std::make_exception_ptr(result.error()));
            return;
        }
        // The session comes first because the reply quotes its id, by which later calls refer to
        // this shot.
        const MCPSession& session = store.create(std::move(*result));
        done(captureResult(session, "Captured"));
    };
    MCPCaptureServices& captures = *captureService;

    if (target == "screen") {
        captures.captureDisplayUnderPointer(std::move(finish));
    } else if (target == "display") {
        // Left out, it is 0, the first screen. With two screens 0 and 1 pass, while -1 and 2 are
        // refused.
        const std::int64_t index = argInt("display", arguments).value_or(0);
        // Checked against the screens before it is narrowed to the service's index.
        if (index < 0 || index >= std::int64_t(captures.screenNames().size()))
            throw CaptureError::displayGone;
        captures.captureDisplay(int(index), std::move(finish));
    } else if (target == "front_window") {
        const std::vector<WindowInfo> candidates = captures.candidateWindows(assistantAppNames(), true);
        if (candidates.empty())
            throw MCPOperationError("No app window is open (besides the assistant). Try target \"screen\".");
        captures.captureWindow(candidates.front(), std::move(finish));
    } else if (target == "window") {
        const std::vector<WindowInfo> candidates = captures.candidateWindows(assistantAppNames(), true);
        const std::optional<WindowInfo> window = matchWindow(arguments, candidates);
        if (!window)
            throw MCPOperationError("No matching window. Open windows: " + windowDescriptions(candidates));
        captures.captureWindow(*window, std::move(finish));
    } else if (target == "region") {
        const std::optional<std::vector<double>> rect = argNumberArray("rect", arguments);
        // The sides are tested as "not at least" so that a NaN, for which every comparison is
        // false, is refused too. [0, 0, 3, 50] fails as 3 is below 4; x and y are free, since a
        // screen left of or above the main one has negative coordinates.
        if (!rect || rect->size() != 4 || !((*rect)[2] >= smallestRegionSide) || !((*rect)[3] >= smallestRegionSide))
            throw MCPOperationError(
                "region needs \"rect\": [x, y, width, height] in screen points (top-left of the main display is 0, 0).");
        captures.captureArea(Rect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]), QImage(), std::move(finish));
    } else if (target == "select") {
        // The overlay only after the check: without the permission there is nothing to select from.
        if (!captures.hasScreenRecordingAccess())
            throw CaptureError::noScreenRecordingPermission;
        // The user may take any time to select, so the callback holds its own copy and not the
        // local reference, which ends with this function.
        auto service = captureService;
        // Mutable because finish is moved out of it below, which makes the callback good for one
        // run. It keeps done as well, for the cancelled case, where finish is not used.
        captures.selectArea([service, finish = std::move(finish), done](std::optional<AreaSelection> selection) mutable {
            if (!selection) {
                done(std::make_exception_ptr(MCPOperationError("The user cancelled the selection.")));
                return;
            }
            service->captureArea(selection->rect, std::move(selection->pixels), std::move(finish));
        });
    } else if (target == "desktop_mobile") {
        // Does not go through finish: this target builds its own reply and gets done itself.
        captureDesktopMobile(arguments, std::move(done));
    } else {
        throw MCPOperationError("target: screen, display, front_window, window, region, select or desktop_mobile.");
    }
}

// Takes no arguments into account. The candidates are chosen exactly as for the "window" target,
// so a window_id from here can be captured while that window is open.
Json MCPServer::listWindows(const Json&) const
{
    const std::vector<WindowInfo> candidates = captureService->candidateWindows(assistantAppNames(), true);
    Json windows = Json::array();
    // At most the first 40 windows are listed, to bound the reply; "window" still searches all
    // candidates.
    for (std::size_t i = 0; i < candidates.size() && i < listedWindows; ++i)
        windows.push_back(windowJSON(candidates[i]));
    Json displays = Json::array();
    const std::vector<QString> screens = captureService->screenNames();
    // The number is the position in the list, the same one the "display" target checks and
    // captures by.
    for (std::size_t i = 0; i < screens.size(); ++i)
        displays.push_back(Json { { "display", i }, { "name", screens[i].toStdString() } });
    return Json { { "content", Json::array({ textContent(Json { { "windows", std::move(windows) }, { "displays", std::move(displays) } }) }) } };
}

}
