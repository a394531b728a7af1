#pragma once
// Soft shadows for the painter and the render pipeline: the shadow a shape casts is its alpha,
// blurred, tinted and offset. One implementation, so a mark's shadow and the shot's drop shadow look
// alike. The blur is three box passes per axis (close to a Gaussian), split across cores; large
// radii are blurred at a reduced resolution and scaled back up, which looks the same.
#include "model/Geometry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

namespace pixoranda {

struct Shadow {
    QColor color = QColor(0, 0, 0, 77);
    Point offset;     // in device pixels, y down
    double blur = 0;  // blur radius in pixels; the Gaussian's standard deviation is half of it

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Blurs an 8-bit alpha mask (Format_Alpha8) in place with a Gaussian of standard deviation `sigma`
// pixels; the mask should carry a margin of about 3·sigma for the blur to spread into.
void blurAlphaMask(QImage& mask, double sigma);

// How locally blurAlphaMask(mask, sigma) works on a mask of that size: a blurred pixel depends only
// on the mask's pixels and edges within `reach` pixels of it, and comes out the same wherever that
// neighbourhood lies, as long as it moves by multiples of `step` pixels.
struct BlurReach {
    int reach = 0;
    int step = 1;
};
BlurReach blurReach(double sigma, QSize mask);

// The shadow `shape` casts (premultiplied ARGB; only its alpha counts): a premultiplied image grown
// by the blur's reach on every side. `origin` receives where its top-left corner lies relative to the
// shape's top-left corner, the offset included. The pixels of `hidden` (the result's own
// coordinates), which the caller will cover with opaque pixels, are left transparent.
QImage castShadow(const QImage& shape, const Shadow& shadow, QPoint* origin, const QRect& hidden = {});

// Paints the shadow `shape` would cast if drawn with its top-left corner at `topLeft` in device
// pixels (the painter's transformation is ignored for the shadow itself). The device pixels of
// `hidden`, which the caller will cover with opaque pixels, may be left as they are.
void drawShadow(QPainter& painter, const QImage& shape, QPoint topLeft, const Shadow& shadow, const QRect& hidden = {});

}
