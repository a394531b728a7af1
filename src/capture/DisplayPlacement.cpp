/*
 * Pairs each Qt screen with its X monitor and converts rectangles between points and root-window
 * pixels, measuring offsets from the display's top-left corner in both spaces.
 */
#include "capture/DisplayPlacement.h"

#include "model/QtConversions.h"
#include "platform/Monitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace pixoranda {

std::vector<DisplayPlacement> DisplayPlacement::current()
{
    std::vector<DisplayPlacement> displays;
    const std::vector<Monitor> monitors = Monitor::list();
    for (QScreen* screen : QGuiApplication::screens())
        if (const std::optional<Monitor> monitor = Monitor::forScreen(*screen, monitors))
            displays.push_back({ fromQt(QRectF(screen->geometry())), monitor->geometry, screen->devicePixelRatio() });
    return displays;
}

QRect pixelsOf(const DisplayPlacement& display, const Rect& points)
{
    // With scale 1.5 and a display at 1920 in both spaces, point 2020 lies 100 in and becomes
    // pixel 1920 + 150 = 2070.
    const auto scaled = [&display](double value) { return int(std::lround(value * display.scale)); };
    return QRect(display.pixels.x() + scaled(points.minX() - display.bounds.minX()),
        display.pixels.y() + scaled(points.minY() - display.bounds.minY()), scaled(points.width()),
        scaled(points.height()));
}

Rect pointsOf(std::span<const DisplayPlacement> displays, const QRect& pixels)
{
    const DisplayPlacement* chosen = nullptr;
    const QPoint centre(pixels.x() + pixels.width() / 2, pixels.y() + pixels.height() / 2);
    // Where displays overlap, the first in the list wins.
    for (const DisplayPlacement& display : displays)
        if (!chosen && display.pixels.contains(centre))
            chosen = &display;
    if (!chosen) {
        // Starting at zero keeps out displays that show nothing of the rectangle, and a tie stays
        // with the earlier one. The product is 64-bit so that large areas do not overflow.
        qint64 mostShown = 0;
        for (const DisplayPlacement& display : displays) {
            const QRect shown = display.pixels.intersected(pixels);
            const qint64 area = qint64(shown.width()) * shown.height();
            if (area > mostShown) {
                chosen = &display;
                mostShown = area;
            }
        }
    }
    if (!chosen && !displays.empty())
        chosen = &displays.front();
    // A scale that is zero, negative or not a number must not reach the divisions below.
    if (!chosen || !(chosen->scale > 0))
        return Rect(pixels.x(), pixels.y(), pixels.width(), pixels.height());
    const double scale = chosen->scale;
    return Rect(chosen->bounds.minX() + (pixels.x() - chosen->pixels.x()) / scale,
        chosen->bounds.minY() + (pixels.y() - chosen->pixels.y()) / scale, pixels.width() / scale, pixels.height() / scale);
}

}
