/*
 * Builds window and capture values with fixed, predictable contents for tests of the capture
 * tools.
 */
#include "support/FakeCaptureServices.h"

namespace pixoranda::test {

WindowInfo windowOf(std::uint32_t id, std::optional<QString> owner, std::optional<QString> title, Rect bounds)
{
    WindowInfo window;
    window.id = id;
    // Derived from the window ID, 4005 for window 5, so windows with different IDs also differ in
    // their process.
    window.pid = 4000 + std::int32_t(id);
    window.bounds = bounds;
    window.ownerName = std::move(owner);
    window.title = std::move(title);
    return window;
}

Capture fakeCapture(int width, int height, Capture::Kind kind)
{
    Capture capture;
    capture.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    // Two pixels per point: an image 800 pixels wide covers 400 points.
    capture.rect = Rect(0, 0, width / 2.0, height / 2.0);
    capture.kind = kind;
    capture.screenSize = Size(1512, 982);
    return capture;
}

}
