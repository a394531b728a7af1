#include "capture/ScreenBeneathOverlay.h"

#include "capture/CaptureServiceWork.h"
#include "capture/SelectionView.h"
#include "model/QtConversions.h"
#include "platform/ScreenGrabber.h"

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>

namespace pixoranda {

namespace {

constexpr int pollIntervalMs = 2;
constexpr qint64 frameDeadlineMs = 500; // a compositor that never presents the marker
constexpr int twoFramesMs = 34;
// The marker is opaque white; beneath it the overlay showed the screen dimmed to 65 %, at most
// 166 of 255 in each channel. A rise of half that difference is the marker, even where the
// compositor draws the overlay less than opaque.
constexpr int markerRise = 150;

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

// The corner of the view farthest from the area, when the area leaves it uncovered.
std::optional<QPoint> markerCorner(const SelectionView& view, const Rect& localArea)
{
    const int right = view.width() - 1, bottom = view.height() - 1;
    const std::array<QPoint, 4> corners { QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom) };
    std::optional<QPoint> best;
    double bestDistance = -1;
    for (const QPoint& corner : corners) {
        if (localArea.intersects(Rect(corner.x(), corner.y(), 1, 1)))
            continue;
        const double dx = corner.x() - localArea.midX(), dy = corner.y() - localArea.midY();
        if (dx * dx + dy * dy > bestDistance) {
            best = corner;
            bestDistance = dx * dx + dy * dy;
        }
    }
    return best;
}

}

void readScreenBeneathOverlay(SelectionView& view, const Rect& rect, QObject* context, std::function<void(QImage)> done)
{
    ScreenGrabber* grabber = ScreenGrabber::shared();
    const std::optional<CaptureWork::Display> display = CaptureWork::displayOf(view.screen());
    if (!grabber || !display) {
        done({});
        return;
    }
    const QRect area = pixelsOf(*display, rect.intersected(display->bounds));
    const Point origin = display->bounds.origin;
    const std::optional<QPoint> marker = markerCorner(view, rect.offsetBy(-origin.x, -origin.y));
    QRect probe;
    QImage before;
    if (marker) {
        probe = QRect(pixelsOf(*display, Rect(origin.x + marker->x(), origin.y + marker->y(), 1, 1)).topLeft(), QSize(1, 1));
        before = grabber->grab(probe);
    }
    view.showScreenBeneath(marker);

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto* poll = new QTimer(context);
    poll->setInterval(pollIntervalMs);
    QObject::connect(poll, &QTimer::timeout, context, [poll, clock, grabber, area, probe, before, done = std::move(done)] {
        bool presented = clock->elapsed() >= (before.isNull() ? twoFramesMs : frameDeadlineMs);
        if (!presented) {
            const QImage now = grabber->grab(probe);
            presented = now.isNull() || brightness(now.pixel(0, 0)) - brightness(before.pixel(0, 0)) >= markerRise;
        }
        if (!presented)
            return;
        poll->stop();
        poll->deleteLater();
        done(grabber->grab(area));
    });
    poll->start();
}

}
