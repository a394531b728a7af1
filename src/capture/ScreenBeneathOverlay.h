#pragma once
#include "model/Geometry.h"

#include <QImage>
#include <functional>

class QObject;

namespace pixoranda {

class SelectionView;

// The pixels beneath a see-through selection overlay, read while the overlay is still mapped. A
// compositing manager may go on drawing a window for a while after it is unmapped (fading it
// out), so reading the screen once the overlay is gone can hold the overlay's last frame. Instead
// the overlay stops drawing anything but a one-point marker outside the area; once the screen
// shows the marker, the compositor has presented that frame, and the area is read from it.
//
// `done` is called once, on the GUI thread, with the area's pixels (`rect` in global points,
// within the view's screen), or a null image when the screen cannot be read. When the area covers
// the whole screen there is no room for a marker, and the area is read after two frames' time.
void readScreenBeneathOverlay(SelectionView& view, const Rect& rect, QObject* context, std::function<void(QImage)> done);

}
