#pragma once

class QPainter;

namespace pixoranda {

// Whether the painter draws at a whole pixel ratio, moved by whole device pixels: a picture
// painted once at that ratio then copies onto exactly the pixels it would have drawn.
bool paintsOnWholePixels(const QPainter& painter, double ratio);

}
