/*
 * Plain rectangle arithmetic without shared state, each function working from its arguments alone.
 */
#include "model/CaptureRects.h"

namespace pixoranda {

Rect normalizedRect(const Rect& rect, const Rect& container)
{
    // Writing the test as !(size > 0) also turns away NaN, so nothing below divides by it.
    if (rect.isNull() || container.isNull() || !(container.width() > 0) || !(container.height() > 0))
        return {};
    return { (rect.minX() - container.minX()) / container.width(), (rect.minY() - container.minY()) / container.height(),
             rect.width() / container.width(), rect.height() / container.height() };
}

Rect screenRectToQuartz(const Rect& rect)
{
    return rect;
}

bool rectsNearlyEqual(const Rect& a, const Rect& b, double tolerance)
{
    // Strict comparisons make a tolerance of 0 fail even for equal rectangles.
    return std::fabs(a.minX() - b.minX()) < tolerance && std::fabs(a.minY() - b.minY()) < tolerance
        && std::fabs(a.width() - b.width()) < tolerance && std::fabs(a.height() - b.height()) < tolerance;
}

}
