#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureServiceWork.h"
#include "capture/CaptureWindows.h"
#include "model/CaptureRects.h"
#include "platform/FrontmostApplication.h"

#include <algorithm>
#include <limits>

namespace pixoranda::CaptureWork {

namespace {

constexpr int maxSnapshotTargets = 12;

// The system's clock until the quit begins; from then on past every deadline, with no pause, so
// that a walk under way ends at its next step rather than at its budget.
AXSnapshotter::Clock endingWithTheQuit()
{
    const AXSnapshotter::Clock system = AXSnapshotter::Clock::system();
    return {
        [uptime = system.uptime] { return isEnding() ? std::numeric_limits<double>::infinity() : uptime(); },
        [sleep = system.sleep](double seconds) {
            if (!isEnding())
                sleep(seconds);
        },
    };
}

}

WindowFacts windowFacts(std::int32_t ownPID, std::optional<std::int32_t> frontmostPID, const Rect& captureRect, bool isArea,
    std::span<const DisplayPlacement> displays)
{
    std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly, displays);
    std::erase_if(windows, [ownPID](const WindowInfo& window) { return window.pid == ownPID; });

    WindowFacts facts;
    facts.targets = CaptureWindows::snapshotTargets(windows, maxSnapshotTargets, captureRect);
    facts.windowFrame = CaptureWindows::windowFrameInCapture(windows, frontmostPID, captureRect);
    facts.host = CaptureWindows::hostWindow(windows, frontmostPID, captureRect);
    facts.relation = isArea ? CaptureWindows::detectWindowRelation(windows, captureRect) : WindowRelation::none();
    if (facts.relation == WindowRelation::wholeWindow()) {
        // The capture is that window: it is the host, and its frame is kept even when it fills
        // the whole capture.
        const auto whole = std::ranges::find_if(windows, [&captureRect](const WindowInfo& window) {
            return window.level == 0 && window.bounds.intersects(captureRect);
        });
        if (whole != windows.end()) {
            facts.host = *whole;
            facts.windowFrame = normalizedRect(whole->bounds.intersected(captureRect), captureRect);
        }
    }
    return facts;
}

AXSnapshotter::Result snapshot(std::int32_t ownPID, const std::vector<AXWindowTarget>& targets,
    std::optional<std::int32_t> frontmostPID, const Rect& captureRect)
{
    return snapshotAccessibility(ownPID, targets, frontmostPID, captureRect, endingWithTheQuit());
}

// The application whose window is active; without a window manager there is none, and the host
// window is then the front one under the capture.
std::optional<std::int32_t> frontmostApplicationPID()
{
    const std::optional<FrontmostApplication> front = frontmostApplication();
    return front ? front->pid : std::nullopt;
}

}
