#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureServiceWork.h"
#include "capture/CaptureWindows.h"
#include "model/CaptureRects.h"
#include "platform/FrontmostApplication.h"

#include <algorithm>

namespace pixoranda::CaptureWork {

namespace {

constexpr int maxSnapshotTargets = 12;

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
    return snapshotAccessibility(ownPID, targets, frontmostPID, captureRect);
}

// The application whose window is active; without a window manager there is none, and the host
// window is then the front one under the capture.
std::optional<std::int32_t> frontmostApplicationPID()
{
    const std::optional<FrontmostApplication> front = frontmostApplication();
    return front ? front->pid : std::nullopt;
}

}
