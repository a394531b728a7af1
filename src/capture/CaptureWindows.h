#pragma once
#include "capture/AXWindowTarget.h"
#include "capture/DisplayPlacement.h"
#include "capture/WindowInfo.h"
#include "model/WindowRelation.h"

#include <QSet>
#include <optional>
#include <span>
#include <vector>

namespace pixoranda {

// The window questions of a capture, answered from the window list alone (no pixels, no element
// trees) and without state, so any thread may ask: which windows exist and may be offered for
// capture, which lie under a capture and are worth an element walk, which window a capture belongs
// to, how it relates to that window, and where that window lies inside the capture.
namespace CaptureWindows {

enum class ListOption {
    onScreenOnly, // mapped, not minimised, on the current desktop
    all,
};

// The window list front to back, without the system's own windows, its bounds turned from the X
// server's pixels into points by the displays given. The first form reads the displays itself
// and is for the GUI thread; the second runs on any thread.
std::vector<WindowInfo> windowList(ListOption option);
std::vector<WindowInfo> windowList(ListOption option, std::span<const DisplayPlacement> displays);

// Windows offered for capture: other processes' normal windows wider and taller than 40 points,
// front to back, then (with `includeOffScreen`) windows off screen that are larger than 100 × 100
// and have a title. Owners in `skippedOwners` are left out.
std::vector<WindowInfo> candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen);
std::vector<WindowInfo> candidateWindows(std::span<const WindowInfo> onScreen, std::span<const WindowInfo> all, std::int32_t ownPID,
                                         const QSet<QString>& skippedOwners, bool includeOffScreen);

// The windows under a capture whose trees are walked: at most `maxCount`, front to back, skipping
// a window whose visible part lies wholly inside windows in front of it. Layers count 1, 2, 3, ….
std::vector<AXWindowTarget> snapshotTargets(std::span<const WindowInfo> windows, int maxCount, const Rect& captureRect);

// The window a capture belongs to: the first normal window over 40 × 40 that meets the capture,
// preferring one of the frontmost process.
std::optional<WindowInfo> hostWindow(std::span<const WindowInfo> windows, std::optional<std::int32_t> frontmostPID,
                                     const Rect& captureRect);

// That window's visible part in fractions of the capture; none when there is none, it is under 20
// points in either direction, or it fills the capture.
std::optional<Rect> windowFrameInCapture(std::span<const WindowInfo> windows, std::optional<std::int32_t> frontmostPID,
                                         const Rect& captureRect);

// How a rectangle relates to the front window that meets it: the whole window (every edge within
// 6 points), part of it (with its owner's name), or none.
WindowRelation detectWindowRelation(std::span<const WindowInfo> windows, const Rect& rect);

}

}
