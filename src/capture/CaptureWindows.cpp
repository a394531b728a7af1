/*
 * Turns the X server's window entries into windows measured in points, then answers each capture
 * question with a pass over such a list. The lists run front to back, so a pass can stop at its
 * first match and treat earlier windows as lying in front; a reordered list would change the
 * answers. Nothing is kept between calls.
 */
#include "capture/CaptureWindows.h"

#include "model/CaptureRects.h"

#include <QCoreApplication>
#include <QSet>
#include <cmath>

namespace pixoranda::CaptureWindows {

namespace {

// In points. A window exactly 40 wide is no candidate, since this limit must be exceeded, while a
// visible part exactly 20 wide still gives a frame.
constexpr double candidateSide = 40;
constexpr double offScreenSide = 100;
constexpr double targetSide = 20;
constexpr double minimumVisibleSide = 1;
constexpr double frameSide = 20;
// A share of the capture, not points: 0.002 of a width of 1000 points is 2 points.
constexpr double fillTolerance = 0.002;
constexpr double relationTolerance = 6;

bool isCandidate(const WindowInfo& window)
{
    return window.level == 0 && window.bounds.width() > candidateSide && window.bounds.height() > candidateSide;
}

QString ownerOf(const WindowInfo& window)
{
    return window.ownerName.value_or(QString());
}

}

std::vector<WindowInfo> windowList(ListOption option)
{
    return windowList(option, DisplayPlacement::current());
}

namespace {

std::vector<WindowInfo> windowsOf(std::span<const X11WindowEntry> entries, std::span<const DisplayPlacement> displays, bool onScreenOnly)
{
    std::vector<WindowInfo> windows;
    for (const X11WindowEntry& entry : entries) {
        if (onScreenOnly && !entry.onScreen)
            continue;
        if (std::optional<WindowInfo> window = WindowInfo::fromWindowListEntry(entry, {})) {
            // The size limits and intersections below work in points, so the pixel bounds are
            // replaced before the window is handed on.
            window->bounds = pointsOf(displays, *entry.bounds);
            windows.push_back(std::move(*window));
        }
    }
    return windows;
}

}

std::vector<WindowInfo> windowList(ListOption option, std::span<const DisplayPlacement> displays)
{
    const bool onScreenOnly = option == ListOption::onScreenOnly;
    return windowsOf(X11WindowList::windows(onScreenOnly), displays, onScreenOnly);
}

std::vector<WindowInfo> candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen)
{
    const std::vector<DisplayPlacement> displays = DisplayPlacement::current();
    // One read of the server's list serves both: each read waits for the server three times.
    const std::vector<X11WindowEntry> entries = X11WindowList::windows(!includeOffScreen);
    const std::vector<WindowInfo> onScreen = windowsOf(entries, displays, true);
    const std::vector<WindowInfo> all = includeOffScreen ? windowsOf(entries, displays, false) : std::vector<WindowInfo> {};
    return candidateWindows(onScreen, all, std::int32_t(QCoreApplication::applicationPid()), skippedOwners, includeOffScreen);
}

std::vector<WindowInfo> candidateWindows(std::span<const WindowInfo> onScreen, std::span<const WindowInfo> all, std::int32_t ownPID,
                                         const QSet<QString>& skippedOwners, bool includeOffScreen)
{
    std::vector<WindowInfo> candidates;
    for (const WindowInfo& window : onScreen)
        if (window.pid != ownPID && isCandidate(window) && !skippedOwners.contains(ownerOf(window)))
            candidates.push_back(window);
    if (!includeOffScreen)
        return candidates;
    // The full list repeats the on-screen windows, so those already offered are dropped by id. One
    // refused above does not slip in here when both lists come from one read: anything over 100 is
    // also over 40, and the other tests are repeated.
    QSet<std::uint32_t> listed;
    for (const WindowInfo& window : candidates)
        listed.insert(window.id);
    for (const WindowInfo& window : all) {
        if (listed.contains(window.id) || window.pid == ownPID || window.level != 0)
            continue;
        if (window.bounds.width() > offScreenSide && window.bounds.height() > offScreenSide && window.title && !window.title->isEmpty()
            && !skippedOwners.contains(ownerOf(window)))
            candidates.push_back(window);
    }
    return candidates;
}

// A window counts as covered only when one single window in front holds its whole visible part: if
// two windows each hide half of a third, the third is still a target.
std::vector<AXWindowTarget> snapshotTargets(std::span<const WindowInfo> windows, int maxCount, const Rect& captureRect)
{
    std::vector<AXWindowTarget> targets;
    std::vector<Rect> seen;
    for (const WindowInfo& window : windows) {
        if (window.level != 0 || !(window.bounds.width() > targetSide) || !(window.bounds.height() > targetSide))
            continue;
        const Rect visible = window.bounds.intersected(captureRect);
        if (visible.isNull() || visible.width() < minimumVisibleSide || visible.height() < minimumVisibleSide)
            continue;
        const bool covered = std::any_of(seen.begin(), seen.end(), [&](const Rect& front) { return front.contains(visible); });
        if (!covered) {
            // The layer follows from the targets kept so far, so a covered window leaves no gap:
            // with the second of three covered, the others get 1 and 2.
            targets.push_back({ window.pid, window.bounds, int(targets.size()) + 1 });
            if (int(targets.size()) >= maxCount)
                break;
        }
        seen.push_back(window.bounds);
    }
    return targets;
}

std::optional<WindowInfo> hostWindow(std::span<const WindowInfo> windows, std::optional<std::int32_t> frontmostPID, const Rect& captureRect)
{
    // The fallback while the search goes on for the frontmost process: with windows of processes 3
    // and 7 in that order and 7 frontmost, 7's window is returned; if 7 has none here, 3's is.
    std::optional<WindowInfo> first;
    for (const WindowInfo& window : windows) {
        if (!isCandidate(window) || !window.bounds.intersects(captureRect))
            continue;
        if (!frontmostPID || window.pid == *frontmostPID)
            return window;
        if (!first)
            first = window;
    }
    return first;
}

std::optional<Rect> windowFrameInCapture(std::span<const WindowInfo> windows, std::optional<std::int32_t> frontmostPID,
                                         const Rect& captureRect)
{
    const std::optional<WindowInfo> window = hostWindow(windows, frontmostPID, captureRect);
    if (!window)
        return std::nullopt;
    const Rect visible = window->bounds.intersected(captureRect);
    if (visible.isNull() || visible.width() < frameSide || visible.height() < frameSide)
        return std::nullopt;
    // A visible part of 800 × 400 at (100, 50) in a capture of 1000 × 500 at the origin becomes
    // 0.8 × 0.8 at (0.1, 0.1).
    const Rect frame = normalizedRect(visible, captureRect);
    if (rectsNearlyEqual(frame, Rect(0, 0, 1, 1), fillTolerance))
        return std::nullopt;
    return frame;
}

WindowRelation detectWindowRelation(std::span<const WindowInfo> windows, const Rect& rect)
{
    for (const WindowInfo& window : windows) {
        if (!isCandidate(window) || !window.bounds.intersects(rect))
            continue;
        const Rect b = window.bounds;
        // The first candidate that meets the rectangle decides alone; windows behind it are not
        // tried. For a window from 100 to 500 across, a rectangle from 95 to 505 passes and counts
        // as whole in that direction, while one starting at 90 gives none.
        if (!b.insetBy(-relationTolerance, -relationTolerance).contains(rect))
            return WindowRelation::none();
        const Rect r = rect.standardized();
        const bool whole = std::fabs(r.minX() - b.minX()) <= relationTolerance && std::fabs(r.minY() - b.minY()) <= relationTolerance
            && std::fabs(r.maxX() - b.maxX()) <= relationTolerance && std::fabs(r.maxY() - b.maxY()) <= relationTolerance;
        if (whole)
            return WindowRelation::wholeWindow();
        return WindowRelation::partOfWindow(window.ownerName);
    }
    return WindowRelation::none();
}

}
