#pragma once
#include "model/Geometry.h"

#include <array>

namespace pixoranda {

// A projective 3 × 3 matrix in row order: (x, y) maps to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w)
// with w = m6 x + m7 y + m8. Kept as nine plain numbers so the renderer, the canvas and the shadow
// outline all map points the same way, without a graphics library's own matrix conventions.
using Matrix3x3 = std::array<double, 9>;

inline constexpr Matrix3x3 identityMatrix3x3 { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

// The 3D tilt of the shot: the shot seen as a card in perspective. The settings are the user's; the
// matrix for a given rectangle comes from `transform`, so that one matrix drives the drawn shot, its
// shadow and the mapping of the pointer back onto the flat shot (through its inverse).
struct Mockup3D {
    bool on = false;
    double perspective = 40; // strength; above 100 acts as 100, 0 or less as the weakest
    double tiltX = 12;       // degrees about the horizontal axis
    double angleY = -18;     // degrees about the vertical axis
    double rotateZ = 0;      // degrees in the picture plane

    friend bool operator==(const Mockup3D&, const Mockup3D&) = default;

    // The tilt of `rect` about its centre; the identity when off or when the rectangle is empty.
    Matrix3x3 transform(const Rect& rect) const;
};

// The inverse; the identity when the matrix is singular (|det| ≤ 1e-12) or not a number.
Matrix3x3 invertMatrix3x3(const Matrix3x3& m);

// The mapped point; the point itself when w is too small to divide by.
Point projectPoint(const Matrix3x3& m, double x, double y);

// A dragged offset snapped to 0, −target or +target when within tolerance (inclusive), in that order.
double snapOffset(double value, double target, double tolerance);

// Limits the offset of the shot's centre from the canvas centre so that at least min(shot, 60)
// points of the shot stay on the canvas along each axis.
Size clampShotOffset(Size offset, Size shotSize, Size canvasSize);

}
