#pragma once
// The drop shadow under the shot on a canvas. At 5K the shadow's blur reaches a hundred pixels or
// more and its area is the whole canvas, so it is never made at full size: the caster's alpha is
// drawn straight into a mask reduced by a whole factor, blurred there by the shared shadow blur,
// tinted, and enlarged smoothly as it is drawn onto the canvas, which looks the same as the
// full-size blur (the reduction and the enlargement add their own small blur, taken off the
// mask's).
#include "render/ShadowBlur.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace pixoranda {

// A blurred alpha mask (Format_Alpha8) whose pixel (i, j) covers the canvas square of side
// `factor` at origin + factor·(i, j); the shadow's offset is already in the origin.
struct ShadowMask {
    QImage mask;
    QPointF origin;
    int factor = 1;
};

// The shadow of a filled outline (canvas pixels), or of a picture's alpha drawn at `target`.
// A null mask when the shadow has no blur or colour, or the mask cannot be made.
// `leastReduction` lets a preview trade a little smoothness for speed: the mask is reduced by at
// least that factor where the blur still spans 2 of its pixels.
ShadowMask shadowMask(const QPainterPath& outline, const Shadow& shadow, int leastReduction = 1);
ShadowMask shadowMask(const QImage& shape, const QRect& target, const Shadow& shadow, int leastReduction = 1);
// The shadow of `rect` (canvas pixels) with corners of `radius`, outlined as roundedRectPath does:
// the mask shadowMask gives for that outline, made from the shadow of a small copy of the rectangle
// whose straight middle is then widened, so that its cost hardly grows with the rectangle's size.
ShadowMask roundedRectShadowMask(const QRectF& rect, double radius, const Shadow& shadow);

// The shadow tinted with its colour (premultiplied ARGB at the mask's reduced size) and the canvas
// rectangle it is drawn into, smoothly enlarged: Qt's scaling blend is vectorised, and the
// caller's clip can leave out what will be covered anyway.
struct TintedShadow {
    QImage image;
    QRectF target;

    void draw(QPainter& painter) const;
};

TintedShadow tinted(const ShadowMask& mask, const QColor& color);
// The shadow enlarged once to the size it is drawn at, its corner moved onto a whole pixel (a shift
// of under half a pixel does not show in a blur): for a shadow kept and drawn at every paint, which
// is then a plain blend instead of a smooth enlargement.
TintedShadow atFullSize(const TintedShadow& shadow);

}
