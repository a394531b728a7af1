#pragma once
// The lens of a magnifier mark: the enlarged spot of the backdrop inside a round lens with a rim.
#include "model/Annotation.h"
#include "model/Geometry.h"

#include <QImage>

class QPainter;

namespace pixoranda::AnnotationRenderer {

// Draws one magnifier through `painter` (the image's pixel space, origin top-left) from `backdrop`,
// a picture of the image's pixel size `width` × `height`; `scale` is pixels per point.
void drawMagnifier(const Annotation& mark, const QImage& backdrop, QPainter& painter, double width, double height,
    double scale);

// The pixel rectangle of the backdrop that drawing the magnifier reads; the painter copies only
// this much of a snapshot for it.
Rect magnifierBackdropRegion(const Annotation& mark, double width, double height, double scale);

}
