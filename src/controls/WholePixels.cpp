/*
 * Tests the painter's transform by exact comparison: a ratio of 1.5, a rotation, a mirrored axis
 * or an offset of 0.5 each make the answer false.
 */
#include "controls/WholePixels.h"

#include <QPainter>
#include <cmath>

namespace pixoranda {

bool paintsOnWholePixels(const QPainter& painter, double ratio)
{
    const QTransform& device = painter.deviceTransform();
    return ratio == std::floor(ratio) && device.type() <= QTransform::TxScale && device.m11() == ratio && device.m22() == ratio
        && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
}

}
