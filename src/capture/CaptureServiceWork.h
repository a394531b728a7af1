#pragma once
// The inside of CaptureService: the display facts read on the GUI thread, and the bodies of the
// captures that run on the capture pool.
#include "capture/AXSnapshotter.h"
#include "capture/AXWindowTarget.h"
#include "capture/CaptureService.h"
#include "capture/DisplayPlacement.h"
#include "platform/Monitor.h"

#include <QRect>
#include <future>

namespace pixoranda::CaptureWork {

// One Qt screen as a capture needs it, read on the GUI thread so the worker never touches QScreen.
struct Display : DisplayPlacement {
    QString name; // as people know the display (see displayName)
};

// The name of a display as people know it: its maker and model from the monitor's EDID ("Dell
// U2720Q"), else the output's connector name ("DP-1"). A model that already begins with the
// maker's name is not given it twice.
QString displayName(const QString& manufacturer, const QString& model, const QString& connector);

// A Qt screen as read on the GUI thread, matched with its monitor of the X server on any thread:
// asking the server for its monitors is a round trip the GUI thread need not wait for.
struct ScreenFacts {
    QString name;
    QRect geometry; // Qt's, in points; its top-left is the native one
    double scale = 1;
    QString displayName;
};
ScreenFacts factsOf(const QScreen& screen);
std::optional<Display> displayOf(const ScreenFacts& screen, const std::vector<Monitor>& monitors);

// Nothing for a screen without a monitor of the X server behind it (it has gone, or X is missing).
std::optional<Display> displayOf(QScreen* screen);
// The screen that shows the largest part of `bounds`, for reading a window off the screen.
std::optional<ScreenFacts> screenShowingMost(const Rect& bounds);
// The process of the active window, none when there is none or it is not known.
std::optional<std::int32_t> frontmostApplicationPID();

struct ScreenRequest {
    std::int32_t ownPID = 0;
    Display display;
    Rect captureRect;
    bool isArea = false;
    std::optional<std::int32_t> frontmostPID;
    QRect pixels;
    std::vector<DisplayPlacement> displays; // every display, for the window list's pixels
    QImage frozenPixels;          // already taken by the area selector; null: read the screen
    std::function<void()> waitForOwnWindowsGone; // blocks until our windows are out of the picture
    std::function<void()> pictureTaken;          // our windows may come back
    std::function<void(Capture)> firstLook;      // the capture before the walk's findings, at once
};

struct WindowRequest {
    std::int32_t ownPID = 0;
    WindowInfo window;
    double scale = 1;
    std::optional<ScreenFacts> fallbackScreen;
};

// Runs a capture body on the capture pool; false, running nothing, once the quit has begun.
bool start(std::function<void()> body);
// The quit has begun: a body or a walk under way ends at its next step (see BackgroundWork).
bool isEnding();

CaptureService::Result captureScreen(const ScreenRequest& request);
CaptureService::Result captureWindow(const WindowRequest& request);

// What the window list says about a capture rectangle (front to back, our own windows left out).
struct WindowFacts {
    std::vector<AXWindowTarget> targets; // at most 12
    std::optional<Rect> windowFrame;
    WindowRelation relation;
    std::optional<WindowInfo> host;
};
WindowFacts windowFacts(std::int32_t ownPID, std::optional<std::int32_t> frontmostPID, const Rect& captureRect, bool isArea,
    std::span<const DisplayPlacement> displays);

// The accessibility walk of the targets (blocking, bounded by the walk's own limits, and cut
// short by the quit).
AXSnapshotter::Result snapshot(std::int32_t ownPID, const std::vector<AXWindowTarget>& targets,
    std::optional<std::int32_t> frontmostPID, const Rect& captureRect);

}
