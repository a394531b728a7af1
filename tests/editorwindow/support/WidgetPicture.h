#pragma once
#include <QImage>

class QWidget;

namespace pixoranda::test {

// A widget in the editor's look, drawn on the canvas backdrop's grey at a pixel ratio, as it shows
// over the canvas; the image's own ratio is 1, so pixels are compared as they are.
QImage widgetPicture(QWidget& widget, double ratio);

}
