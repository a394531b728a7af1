#include "capture/CaptureServiceWork.h"

#include "model/QtConversions.h"
#include "platform/BackgroundWork.h"
#include "platform/Monitor.h"
#include "platform/Permissions.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowGrabber.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace pixoranda::CaptureWork {

namespace {

BackgroundWork& work() { return BackgroundWork::current(); }

// A task that runs to its end whether or not anyone waits for its value. Refused by a quit, it
// does not run and its value is the empty one at once: nothing waits for a task that never comes.
template <typename Function>
auto detached(Function function) -> std::shared_future<decltype(function())>
{
    using Value = decltype(function());
    auto promise = std::make_shared<std::promise<Value>>();
    std::shared_future<Value> future = promise->get_future().share();
    if (!work().start(BackgroundWork::Pool::captureTasks, [promise, function = std::move(function)] { promise->set_value(function()); }))
        promise->set_value(Value {});
    return future;
}

}

ScreenFacts factsOf(const QScreen& screen)
{
    return { screen.name(), screen.geometry(), screen.devicePixelRatio(),
        displayName(screen.manufacturer(), screen.model(), screen.name()) };
}

std::optional<Display> displayOf(const ScreenFacts& screen, const std::vector<Monitor>& monitors)
{
    const std::optional<Monitor> monitor = Monitor::forScreen(screen.name, screen.geometry.topLeft(), monitors);
    if (!monitor)
        return std::nullopt;
    return Display { { fromQt(QRectF(screen.geometry)), monitor->geometry, screen.scale }, screen.displayName };
}

std::optional<Display> displayOf(QScreen* screen)
{
    if (!screen)
        return std::nullopt;
    return displayOf(factsOf(*screen), Monitor::list());
}

QString displayName(const QString& manufacturer, const QString& model, const QString& connector)
{
    const QString maker = manufacturer.simplified(), product = model.simplified();
    if (product.isEmpty())
        return maker.isEmpty() ? connector : maker;
    if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive))
        return product;
    return maker + u' ' + product;
}

std::optional<ScreenFacts> screenShowingMost(const Rect& bounds)
{
    QScreen* best = nullptr;
    double bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const Rect overlap = fromQt(QRectF(screen->geometry())).intersected(bounds);
        const double area = overlap.isNull() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    return factsOf(*best);
}

bool start(std::function<void()> body)
{
    return work().start(BackgroundWork::Pool::captures, std::move(body));
}

bool isEnding() { return work().isEnding(); }

CaptureService::Result captureScreen(const ScreenRequest& request)
{
    // Its turn came after the quit began: the screen is not read at all.
    if (isEnding())
        return std::unexpected(CaptureError::quitting);
    // The window list and the walk run beside the picture, in the walk's task: it reads the list,
    // hands its facts on (with the corner-radius measurement it starts) and then walks. The walk
    // is awaited only for the whole capture, after the first look.
    struct Facts {
        WindowFacts window;
        std::optional<std::shared_future<std::optional<double>>> radius;
    };
    auto factsPromise = std::make_shared<std::promise<Facts>>();
    const std::shared_future<Facts> factsReady = factsPromise->get_future().share();
    const std::optional<std::int32_t> walkedFrontmost
        = request.frontmostPID == request.ownPID ? std::nullopt : request.frontmostPID;
    std::shared_future<AXSnapshotter::Result> walk = detached([request, walkedFrontmost, factsPromise] {
        if (isEnding()) {
            factsPromise->set_value({});
            return AXSnapshotter::Result {};
        }
        Facts facts { windowFacts(request.ownPID, request.frontmostPID, request.captureRect, request.isArea, request.displays), {} };
        if (facts.window.host)
            facts.radius = detached([id = facts.window.host->id, scale = request.display.scale] {
                return CaptureService::measureWindowCornerRadius(id, scale);
            });
        const std::vector<AXWindowTarget> targets = facts.window.targets;
        factsPromise->set_value(std::move(facts));
        return snapshot(request.ownPID, targets, walkedFrontmost, request.captureRect);
    });

    QImage image = request.frozenPixels;
    const bool grabbed = image.isNull();
    if (grabbed) {
        if (request.waitForOwnWindowsGone)
            request.waitForOwnWindowsGone();
        ScreenGrabber* grabber = ScreenGrabber::shared();
        image = grabber ? grabber->grab(request.pixels, [] { return !isEnding(); }) : QImage();
    }
    const auto letOwnWindowsBack = [&request, grabbed] {
        if (grabbed && request.pictureTaken)
            request.pictureTaken();
    };
    // Cut short by the quit, in the grabber's queue or since: nobody is shown the picture, and the
    // facts are not waited for (a walk the quit refused never gives them).
    if (isEnding()) {
        letOwnWindowsBack();
        return std::unexpected(CaptureError::quitting);
    }
    if (image.isNull() || image.size() != request.pixels.size()) {
        letOwnWindowsBack();
        return std::unexpected(CaptureError::displayGone);
    }

    const Facts& facts = factsReady.get();
    Capture capture;
    capture.image = std::move(image);
    capture.rect = request.captureRect;
    capture.kind = request.isArea ? Capture::Kind::area : Capture::Kind::display;
    capture.windowTitle = request.isArea ? QStringLiteral("Selected Area") : request.display.name;
    capture.windowFrame = facts.window.windowFrame;
    capture.windowRelation = facts.window.relation;
    capture.windowCornerRadius = facts.radius ? facts.radius->get() : std::nullopt;
    capture.date = QDateTime::currentDateTime();
    // The new editor is shown before our other windows come back, so it paints first.
    if (request.firstLook)
        request.firstLook(capture);
    letOwnWindowsBack();

    const AXSnapshotter::Result found = walk.get();
    if (isEnding())
        return std::unexpected(CaptureError::quitting);
    capture.elements = found.elements;
    capture.elementsNote = CaptureService::elementsNote(found.elements, std::nullopt, isAccessibilityTrusted());
    capture.sensitive = found.sensitive;
    return capture;
}

CaptureService::Result captureWindow(const WindowRequest& request)
{
    if (isEnding())
        return std::unexpected(CaptureError::quitting);
    const WindowInfo& window = request.window;
    const std::uint32_t frame = WindowGrabber::outerFrame(window.id);
    if (frame == 0)
        return std::unexpected(CaptureError::windowGone);
    // Read from the screen, an unmapped window would come back as whatever lies at its place.
    if (!WindowGrabber::isViewable(frame))
        return std::unexpected(CaptureError::windowOffScreen);
    std::shared_future<AXSnapshotter::Result> walk = detached([ownPID = request.ownPID, window] {
        return snapshot(ownPID, { AXWindowTarget { window.pid, window.bounds, 0 } }, std::nullopt, window.bounds);
    });

    QImage image = WindowGrabber::grab(frame);
    if (image.isNull() && request.fallbackScreen && !WindowGrabber::isAvailable()) {
        // Without Composite the window is read off the screen, with whatever covers it.
        ScreenGrabber* grabber = ScreenGrabber::shared();
        const std::optional<Display> display = displayOf(*request.fallbackScreen, Monitor::list());
        if (grabber && display)
            image = grabber->grab(pixelsOf(*display, window.bounds), [] { return !isEnding(); });
    }
    if (isEnding())
        return std::unexpected(CaptureError::quitting);
    if (image.isNull())
        return std::unexpected(CaptureError::windowGone);

    const AXSnapshotter::Result found = walk.get();
    Capture capture;
    capture.image = std::move(image);
    capture.rect = window.bounds;
    capture.kind = Capture::Kind::window;
    capture.appName = window.ownerName;
    capture.windowTitle = window.title;
    capture.elements = found.elements;
    capture.elementsNote = CaptureService::elementsNote(found.elements, window.ownerName, isAccessibilityTrusted());
    capture.windowRelation = WindowRelation::none();
    capture.sensitive = found.sensitive;
    capture.date = QDateTime::currentDateTime();
    return capture;
}

}
