#pragma once
#include "capture/CaptureError.h"
#include "capture/WindowInfo.h"
#include "model/Capture.h"
#include "model/Geometry.h"

#include <QImage>
#include <QSet>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace pixoranda {

// Turns one request (this area, the display under the pointer, display number n, this window) into
// one `Capture`: the picture from the X server, the interface elements and sensitive text under it
// from the accessibility walk, and what the window list says about the window under it (relation,
// frame, corner radius).
//
// Each operation returns at once and reports exactly once, on the GUI thread, with the capture or
// the reason there is none. The work runs on the application's capture pools (BackgroundWork); the
// accessibility walk runs in a task of its own, started before the picture is taken and awaited
// after it, so a failed picture does not cut a walk short (its result is then dropped). The
// service holds nothing but the process id and may be copied freely; calls are independent and
// may overlap. Once the quit has begun, a capture not yet at the screen reads nothing, a walk ends
// at its next step, and each reports `CaptureError::quitting`; a grab under way ends first.
//
// Call the operations on the GUI thread: they read Qt's screens and hide our own windows for the
// grab (X11 cannot leave a window out of a root-window grab).
//
// A display or area capture can also report early: `onPicture`, when given, is called on the GUI
// thread as soon as the picture is taken, with a capture that holds everything but what the walk
// finds (no elements, no sensitive regions, no elements note), so that an editor can show it while
// the walk goes on. `completion` follows with the whole capture.
class CaptureService final {
public:
    using Result = std::expected<Capture, CaptureError>;
    using Completion = std::function<void(Result)>;
    using FirstLookCompletion = std::function<void(Capture)>;

    explicit CaptureService(std::int32_t ownPID);
    CaptureService(); // the running process

    std::int32_t ownPID = 0;

    // `rect` in global display points. `frontmostPID` is the application that was in front before
    // the user started selecting (its menu bar is walked), none when not at hand. `frozenPixels`
    // are the selected pixels when the selector showed a frozen screen: the capture uses them
    // rather than reading the screen again.
    void captureArea(Rect rect, std::optional<std::int32_t> frontmostPID, Completion completion,
        QImage frozenPixels = {}, FirstLookCompletion onPicture = {}) const;
    void captureDisplayUnderPointer(Completion completion, FirstLookCompletion onPicture = {}) const;
    // `index` into Qt's screen list; 0 is the primary screen.
    void captureDisplay(int index, Completion completion, FirstLookCompletion onPicture = {}) const;
    void captureWindow(WindowInfo window, Completion completion) const;

    // The windows that may be captured (see CaptureWindows::candidateWindows); synchronous.
    static std::vector<WindowInfo> candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen);

    // The scale of the screen that shows the largest part of `bounds` (global points); the primary
    // screen's, or 2 without screens, when none does.
    static double windowScale(const Rect& bounds);
    // The sentence shown when the elements cannot give hover highlights: accessibility is off, or
    // the application shared next to nothing (2 elements or fewer).
    static std::optional<QString> elementsNote(const std::vector<UIElementSnapshot>& elements,
        const std::optional<QString>& appName, bool accessibilityTrusted);
    // Readies the screen grab for a capture of the largest display, so that the first capture
    // after start is as quick as the next: the grab's shared memory is written once by the X
    // server, on a thread of its own that ends when that is done. GUI thread.
    static void prepare();
    // The corner radius in points of a window, measured from its own pixels (`scale` pixels per
    // point); none when its pixels cannot be read or show no corner. Blocks for the redirect.
    static std::optional<double> measureWindowCornerRadius(std::uint32_t windowID, double scale);

private:
    void captureScreen(QScreen* screen, std::optional<Rect> rect, std::optional<std::int32_t> frontmostPID,
        Completion completion, QImage frozenPixels, FirstLookCompletion onPicture) const;
};

}
