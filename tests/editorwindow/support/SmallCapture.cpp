/*
 * Builds a capture whose image has twice the width and height of its rect.
 */
#include "support/SmallCapture.h"

namespace pixoranda::test {

Capture smallCapture()
{
    Capture capture;
    capture.image = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    capture.rect = Rect(0, 0, 200, 150);
    return capture;
}

}
