/*
 * Finds the running browser, its window and the accessibility element that matches it, and brings
 * the window to the front. A process ID ties the searches together: it selects both the on-screen
 * window and the application element, whose windows are then compared with the on-screen bounds.
 * The searches work on their arguments alone, while raising and checking the front ask the
 * desktop.
 */
#include "mobile/ChromeMobileCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace pixoranda {

namespace {

constexpr double minimumWindowSide = 200;
constexpr double windowMatchDistance = 60;
constexpr double raiseLimit = 2;
constexpr double settleAfterRaise = 0.2;

}

std::optional<ChromeDesktop::RunningApplication> ChromeMobileCapture::findChromeApp(
    std::span<const ChromeDesktop::RunningApplication> running)
{
    std::optional<ChromeDesktop::RunningApplication> first;
    for (const ChromeDesktop::RunningApplication& application : running) {
        const bool isChrome = std::ranges::any_of(chromeBundleIdentifiers,
            [&](std::string_view executable) { return application.executable == QLatin1String(executable); });
        if (!isChrome)
            continue;
        if (application.isActive)
            return application;
        // Only a fallback: an active browser later in the list still wins.
        if (!first)
            first = application;
    }
    return first;
}

std::optional<WindowInfo> ChromeMobileCapture::chooseChromeWindow(std::span<const WindowInfo> windows, std::int32_t chromePID,
                                                                  std::optional<std::uint32_t> windowID)
{
    std::optional<WindowInfo> front;
    for (const WindowInfo& window : windows) {
        // This filter binds a requested window too. A side of exactly 200 points is already too
        // small.
        if (window.pid != chromePID || window.level != 0 || !(window.bounds.width() > minimumWindowSide)
            || !(window.bounds.height() > minimumWindowSide))
            continue;
        // A requested window that is absent or filtered out does not fail the search: the loop
        // runs on and the front-most candidate is returned instead.
        if (windowID && window.id == *windowID)
            return window;
        if (!front)
            front = window;
    }
    return front;
}

std::optional<AXElement> ChromeMobileCapture::manualAccessibility(AXTreeSource& source, std::int32_t chromePID)
{
    const std::optional<AXElement> application = source.application(chromePID);
    if (application)
        source.setManualAccessibility(*application);
    return application;
}

double ChromeMobileCapture::frameDistance(const std::optional<Rect>& frame, const Rect& target)
{
    // The greatest distance makes a window without a frame lose to those with one and miss the
    // match limit.
    if (!frame)
        return std::numeric_limits<double>::max();
    return std::fabs(frame->minX() - target.minX()) + std::fabs(frame->minY() - target.minY())
        + std::fabs(frame->width() - target.width()) + std::fabs(frame->height() - target.height());
}

std::optional<AXElement> ChromeMobileCapture::matchAXWindow(AXTreeSource& source, AXElement application, const Rect& bounds)
{
    const std::optional<std::vector<AXElement>> windows = source.windows(application);
    if (!windows || windows->empty())
        return std::nullopt;
    AXElement best = windows->front();
    double bestDistance = frameDistance(source.frame(best), bounds);
    for (AXElement window : std::span(*windows).subspan(1)) {
        const double distance = frameDistance(source.frame(window), bounds);
        // The strict comparison keeps the earlier window on a tie.
        if (distance < bestDistance) {
            best = window;
            bestDistance = distance;
        }
    }
    // The differences add up: 10 points off in x, 20 in y and 15 in height make 45 and match,
    // while 30 in x and 30 in y make 60 and do not.
    if (!(bestDistance < windowMatchDistance))
        return std::nullopt;
    return best;
}

void ChromeMobileCapture::raiseChromeWindow(const ChromeDesktop::RunningApplication& chrome, std::uint32_t windowID,
                                            Completion completion)
{
    desktop.activateWindow(windowID);
    // Each look is an X round trip: asked off the GUI thread, which a busy X server would hold up.
    const auto look = [this, chrome](std::function<void(bool)> answer) {
        // Shared ownership keeps the flag alive after this function returns. The worker writes it
        // before the GUI thread reads it, because inBackground runs the second function after the
        // first.
        auto inFront = std::make_shared<bool>(false);
        m_services.inBackground([this, chrome, inFront] { *inFront = isChromeFrontmost(chrome); }, [answer, inFront] { answer(*inFront); });
    };
    pollUntilAnswered(m_services.clock, look, raiseLimit,
        [this, completion = std::move(completion)](bool inFront) {
            if (!inFront) {
                completion(std::unexpected(MobileCaptureError::of(MobileCaptureError::Kind::chromeNotInFront)));
                return;
            }
            // Success waits another 0.2 s after the window is seen in front, which on top of the 2
            // s polling limit gives the bound of about 2.2 s.
            m_services.clock.after(settleAfterRaise, [completion] { completion({}); });
        });
}

bool ChromeMobileCapture::isChromeFrontmost(const ChromeDesktop::RunningApplication& chrome) const
{
    const std::optional<std::int32_t> front = desktop.frontmostPID();
    // Processes are compared, not windows, so another window of the same browser also counts as in
    // front; no active window counts as not in front.
    return front && *front == chrome.pid;
}

std::expected<void, MobileCaptureError> ChromeMobileCapture::ensureChromeFrontmost(
    const ChromeDesktop::RunningApplication& chrome) const
{
    // This only checks and reports; it does not raise the browser again.
    if (isChromeFrontmost(chrome))
        return {};
    log(QStringLiteral("Chrome isn't in front any more: stopping"));
    return std::unexpected(MobileCaptureError::of(MobileCaptureError::Kind::chromeNotInFront));
}

void ChromeMobileCapture::postKeyStroke(const KeyStroke& stroke) const
{
    desktop.postKeyStroke(stroke.keySymbol, stroke.modifiers);
}

}
