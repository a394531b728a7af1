/*
 * Starts captures of an area, a display or a window and brings their answers to the GUI thread. An
 * operation first checks the recording permission, then gathers what has to be read from Qt's
 * screens on this thread, packs it into a request and hands that to CaptureWork on a worker. Area
 * and display captures meet in captureScreen, which also hides our own windows for the grab and
 * ties their release to the answer. Early refusals leave through fail, so they take the same way
 * to the GUI thread as results do.
 */
#include "capture/CaptureService.h"

#include "capture/CaptureServiceWork.h"
#include "capture/CaptureWindows.h"
#include "capture/HiddenOwnWindows.h"
#include "model/QtConversions.h"
#include "model/WindowChrome.h"
#include "platform/BackgroundWork.h"
#include "platform/Permissions.h"
#include "platform/ScreenGrabber.h"
#include "platform/SerialQueue.h"
#include "platform/WindowGrabber.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <memory>

namespace pixoranda {

namespace {

void report(const CaptureService::Completion& completion, CaptureService::Result result)
{
    // The lambda holds its own copies of callback and result, since the caller's may be gone by
    // the time it runs.
    runOnMain([completion, result = std::move(result)] { completion(result); });
}

void fail(const CaptureService::Completion& completion, CaptureError error)
{
    report(completion, std::unexpected(error));
}

Rect boundsOf(const QScreen* screen)
{
    return fromQt(QRectF(screen->geometry()));
}

// The first screen that holds the point, else the primary screen; nullptr without screens.
QScreen* screenAt(Point point, bool onlyWithDisplay)
{
    // The filter applies to this loop only. The primary screen returned at the end has not been
    // tested for a display, which is why captureScreen looks the display up again.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (onlyWithDisplay && !CaptureWork::displayOf(screen))
            continue;
        if (boundsOf(screen).contains(point))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

}

CaptureService::CaptureService(std::int32_t pid)
    : ownPID(pid)
{
}

CaptureService::CaptureService()
    : ownPID(std::int32_t(QCoreApplication::applicationPid()))
{
}

void CaptureService::captureArea(Rect rect, std::optional<std::int32_t> frontmostPID, Completion completion,
    QImage frozenPixels, FirstLookCompletion onPicture) const
{
    if (!hasScreenRecordingAccess(ownPID))
        return fail(completion, CaptureError::noScreenRecordingPermission);
    // The middle of the selection picks the screen. With two screens 1920 points wide side by
    // side, a drag from x 1800 to 2000 has its middle at 1900 and goes to the left one;
    // captureScreen then cuts it off at 1920.
    QScreen* chosen = screenAt({ rect.midX(), rect.midY() }, true);
    if (!chosen)
        return fail(completion, CaptureError::displayGone);
    captureScreen(chosen, rect, frontmostPID, std::move(completion), std::move(frozenPixels), std::move(onPicture));
}

void CaptureService::captureDisplayUnderPointer(Completion completion, FirstLookCompletion onPicture) const
{
    if (!hasScreenRecordingAccess(ownPID))
        return fail(completion, CaptureError::noScreenRecordingPermission);
    // Screens without a display are not skipped here: the pointer's screen then leads to
    // displayGone rather than to a picture of another screen.
    QScreen* chosen = screenAt(fromQt(QPointF(QCursor::pos())), false);
    if (!chosen)
        return fail(completion, CaptureError::displayGone);
    captureScreen(chosen, std::nullopt, CaptureWork::frontmostApplicationPID(), std::move(completion), {}, std::move(onPicture));
}

void CaptureService::captureDisplay(int index, Completion completion, FirstLookCompletion onPicture) const
{
    if (!hasScreenRecordingAccess(ownPID))
        return fail(completion, CaptureError::noScreenRecordingPermission);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The index is tested against the same copy of the list it is used on.
    if (index < 0 || index >= screens.size())
        return fail(completion, CaptureError::displayGone);
    captureScreen(screens[index], std::nullopt, CaptureWork::frontmostApplicationPID(), std::move(completion), {},
        std::move(onPicture));
}

void CaptureService::captureScreen(QScreen* screen, std::optional<Rect> rect, std::optional<std::int32_t> frontmostPID,
    Completion completion, QImage frozenPixels, FirstLookCompletion onPicture) const
{
    const std::optional<CaptureWork::Display> display = CaptureWork::displayOf(screen);
    if (!display)
        return fail(completion, CaptureError::displayGone);
    // Without a rectangle the whole display is taken; isArea below records which of the two was
    // asked for.
    const Rect captureRect = rect ? rect->intersected(display->bounds) : display->bounds;
    // A selection that misses the display, or is less than a point wide or high once cut to it,
    // leaves nothing to grab.
    if (captureRect.isNull() || captureRect.width() < 1 || captureRect.height() < 1)
        return fail(completion, CaptureError::displayGone);

    CaptureWork::ScreenRequest request;
    request.ownPID = ownPID;
    request.display = *display;
    request.captureRect = captureRect;
    request.isArea = rect.has_value();
    request.frontmostPID = frontmostPID;
    request.pixels = pixelsOf(*display, captureRect);
    // Read here, on the GUI thread, for the worker to place the window list by.
    request.displays = DisplayPlacement::current();
    // The frozen picture must match the request pixel for pixel. If the selection was cut at the
    // display's edge, say from 400 to 350 pixels wide, the sizes differ and the screen is grabbed
    // after all.
    if (!frozenPixels.isNull() && frozenPixels.size() == request.pixels.size())
        request.frozenPixels = std::move(frozenPixels);

    // Our windows on the grabbed area are hidden on this thread and shown again as soon as the
    // picture is taken; the worker meanwhile reads the window list and starts the walk.
    auto* hidden = request.frozenPixels.isNull() ? new HiddenOwnWindows(captureRect) : nullptr;
    // Called on the worker just before the grab, which it holds up until our windows are off the
    // screen. With frozen pixels nothing was hidden, and neither hook has anything to do.
    request.waitForOwnWindowsGone = [hidden] {
        if (hidden)
            hidden->waitUntilGone();
    };
    // The plain pointer is good because the worker calls this before it returns its result, and
    // the answer that frees the object is sent only after that. Sending the answer first would
    // leave restore with a freed object.
    request.pictureTaken = [hidden] {
        if (hidden)
            runOnMain([hidden] { hidden->restore(); });
    };
    if (onPicture)
        request.firstLook = [onPicture = std::move(onPicture)](Capture capture) {
            runOnMain([onPicture, capture = std::move(capture)] { onPicture(capture); });
        };
    // The answer owns the hidden windows and lets go of them on the GUI thread. An answer that
    // never runs (the quit stops the event loop before it is delivered) frees them as the
    // application object discards it, on the GUI thread too, once their windows are gone.
    const auto owned = std::make_shared<std::unique_ptr<HiddenOwnWindows>>(hidden);
    // The work is stored in a std::function, which must be copyable, and a unique_ptr is not. The
    // shared_ptr around it lets the copies of this answer share one owner.
    const auto answer = [completion, owned](Result result) {
        runOnMain([completion, result = std::move(result), owned] {
            // Our windows are let go of before the caller is told, so a completion that starts
            // another capture does not find them still held. With frozen pixels the pointer is
            // null and this does nothing.
            owned->reset();
            completion(result);
        });
    };
    // A refused start never runs its body, so the answer is given here instead; that keeps it at
    // one report for each call and still frees the hidden windows.
    if (!CaptureWork::start([request = std::move(request), answer] { answer(CaptureWork::captureScreen(request)); }))
        answer(std::unexpected(CaptureError::quitting));
}

void CaptureService::captureWindow(WindowInfo window, Completion completion) const
{
    if (!hasScreenRecordingAccess(ownPID))
        return fail(completion, CaptureError::noScreenRecordingPermission);
    CaptureWork::WindowRequest request;
    request.ownPID = ownPID;
    request.window = std::move(window);
    // The parameter was moved from on the line above, so the bounds are read from the request from
    // here on.
    request.scale = windowScale(request.window.bounds);
    // Looked up now because Qt's screens belong to this thread; the worker turns to it only when
    // windows cannot be grabbed by themselves.
    request.fallbackScreen = CaptureWork::screenShowingMost(request.window.bounds);
    if (!CaptureWork::start([request = std::move(request), completion] { report(completion, CaptureWork::captureWindow(request)); }))
        fail(completion, CaptureError::quitting);
}

void CaptureService::prepare()
{
    ScreenGrabber* grabber = ScreenGrabber::shared();
    if (!grabber)
        return;
    QRect largest;
    // Areas are compared in 64 bits, so large pixel sizes do not overflow. The empty rectangle
    // counts as 0, and of two equal displays the first is kept.
    for (const DisplayPlacement& display : DisplayPlacement::current())
        if (qint64(display.pixels.width()) * display.pixels.height() > qint64(largest.width()) * largest.height())
            largest = display.pixels;
    if (largest.isEmpty())
        return;
    // Refused by a quit, it is not needed; the first capture makes the memory ready itself.
    BackgroundWork::current().start(BackgroundWork::Pool::captureTasks, [grabber, largest] { grabber->prepare(largest); });
}

double CaptureService::windowScale(const Rect& bounds)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    double scale = primary ? primary->devicePixelRatio() : 2;
    double bestOverlap = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const Rect overlap = boundsOf(screen).intersected(bounds);
        // The overlap is measured in points, not pixels. A window with 300 points of its width on
        // a screen of scale 1 and 500 on one of scale 2, at equal height, gets 2.
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        // Strictly larger, so on a tie the earlier screen in Qt's list wins, and a screen that
        // does not overlap never replaces the primary's scale.
        if (area > bestOverlap) {
            scale = screen->devicePixelRatio();
            bestOverlap = area;
        }
    }
    return scale;
}

std::optional<QString> CaptureService::elementsNote(const std::vector<UIElementSnapshot>& elements,
    const std::optional<QString>& appName, bool accessibilityTrusted)
{
    // Tested before the count, since a walk without accessibility finds next to nothing and the
    // application would get the blame.
    if (!accessibilityTrusted)
        return QStringLiteral("Turn on Accessibility for Pixoranda to get hover highlights. You can still drag to draw.");
    if (elements.size() > 2)
        return std::nullopt;
    return appName.value_or(QStringLiteral("This app"))
        + QStringLiteral(" doesn't share its interface with Accessibility. Drag to draw instead.");
}

std::optional<double> CaptureService::measureWindowCornerRadius(std::uint32_t windowID, double scale)
{
    const std::uint32_t frame = WindowGrabber::outerFrame(windowID);
    // A window without alpha has square corners; reading its pixels would only confirm that.
    if (WindowGrabber::isOpaque(frame))
        return 0;
    const QImage picture = WindowGrabber::grab(frame);
    // The scale is a divisor below, so zero or less gives no radius.
    if (picture.isNull() || scale <= 0)
        return std::nullopt;
    const std::optional<double> pixels = estimateWindowCornerRadius(picture);
    // No corner found means unknown, which is not the same as the 0 returned for a square window.
    if (!pixels)
        return std::nullopt;
    // From pixels of the picture to points: 20 pixels at scale 2 are 10 points.
    return *pixels / scale;
}

std::vector<WindowInfo> CaptureService::candidateWindows(const QSet<QString>& skippedOwners, bool includeOffScreen)
{
    return CaptureWindows::candidateWindows(skippedOwners, includeOffScreen);
}

}
