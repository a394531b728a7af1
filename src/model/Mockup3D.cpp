/*
 * Builds the matrix that shows a flat rectangle as a tilted card, and limits or snaps offsets.
 * `transform` combines a shrink, a rotation and a projection; `projectPoint` maps points through
 * the result, or back through its inverse from `invertMatrix3x3`. Nothing here keeps state between
 * calls.
 */
#include "model/Mockup3D.h"

#include <algorithm>
#include <numbers>

namespace pixoranda {

namespace {

constexpr double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The product applies `b` to a point first, then `a`.
Matrix3x3 multiply(const Matrix3x3& a, const Matrix3x3& b)
{
    Matrix3x3 r {};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[row * 3 + col] = a[row * 3] * b[col] + a[row * 3 + 1] * b[3 + col] + a[row * 3 + 2] * b[6 + col];
    return r;
}

// The distance of the camera from the card; a stronger perspective brings it closer.
double cameraDistance(double perspective)
{
    if (perspective <= 0)
        return 4000;
    // Perspective 40 gives 4000 − 1360 = 2640; the cap at 100 stops the distance at 600.
    return 4000 - 34 * std::min(perspective, 100.0);
}

}

Matrix3x3 Mockup3D::transform(const Rect& rect) const
{
    if (!on || rect.isNull() || !(rect.width() > 0) || !(rect.height() > 0))
        return identityMatrix3x3;

    const double cx = rect.midX();
    const double cy = rect.midY();
    // Scaling the distance with the width makes the tilt look the same for small and large
    // rectangles of equal proportions.
    const double f = rect.width() * cameraDistance(perspective) / 842;

    const double cX = std::cos(radians(tiltX)), sX = std::sin(radians(tiltX));
    const double cY = std::cos(radians(angleY)), sY = std::sin(radians(angleY));
    const double cZ = std::cos(radians(rotateZ)), sZ = std::sin(radians(rotateZ));

    // The card is shrunk a little about its centre first, so that its tilted corners stay in frame.
    constexpr double shrink = 0.92;
    const Matrix3x3 preScale { shrink, 0, -shrink * cx, 0, shrink, -shrink * cy, 0, 0, 1 };

    // Rotation Rx·Ry·Rz of the plane point (x', y', 0), then the perspective divide about the centre.
    const double uz = sX * sZ - cX * sY * cZ;
    const double vz = sX * cZ + cX * sY * sZ;
    // The divisor is w = f − uz·x' − vz·y', so points turned towards the camera come out larger.
    // The cx and cy terms put the centre back: (0, 0) maps to (f·cx / f, f·cy / f).
    const Matrix3x3 rotateAndProject {
        f * cY * cZ - cx * uz, -f * cY * sZ - cx * vz, f * cx,
        f * (cX * sZ + sX * sY * cZ) - cy * uz, f * (cX * cZ - sX * sY * sZ) - cy * vz, f * cy,
        -uz, -vz, f,
    };
    return multiply(rotateAndProject, preScale);
}

Matrix3x3 invertMatrix3x3(const Matrix3x3& m)
{
    const double a = m[4] * m[8] - m[5] * m[7];
    const double b = m[5] * m[6] - m[3] * m[8];
    const double c = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * a + m[1] * b + m[2] * c;
    if (std::isnan(det) || !(std::fabs(det) > 1e-12))
        return identityMatrix3x3;
    const Matrix3x3 adjugate {
        a, m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        b, m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        c, m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    Matrix3x3 inverse {};
    std::transform(adjugate.begin(), adjugate.end(), inverse.begin(), [det](double v) { return v / det; });
    return inverse;
}

Point projectPoint(const Matrix3x3& m, double x, double y)
{
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(std::fabs(w) > 1e-9))
        return { x, y };
    return { (m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w };
}

double snapOffset(double value, double target, double tolerance)
{
    // With target 8 and tolerance 5, a value of 4 is in reach of both 0 and 8, and becomes 0.
    if (std::fabs(value) <= tolerance)
        return 0;
    if (std::fabs(value + target) <= tolerance)
        return -target;
    if (std::fabs(value - target) <= tolerance)
        return target;
    return value;
}

Size clampShotOffset(Size offset, Size shotSize, Size canvasSize)
{
    auto clampAxis = [](double value, double shot, double canvas) {
        // Canvas 1000 and shot 400 give 700 − 60 = 640, leaving 60 points showing. The floor of 0
        // keeps the bounds of `std::clamp` in order: shot 60 on canvas 20 would give −20.
        const double limit = std::max((canvas + shot) / 2 - std::min(shot, 60.0), 0.0);
        return std::clamp(value, -limit, limit);
    };
    return { clampAxis(offset.width, shotSize.width, canvasSize.width),
             clampAxis(offset.height, shotSize.height, canvasSize.height) };
}

}
