#pragma once
#include "model/Annotation.h"
#include "model/DeviceFrame.h"
#include "model/FrameStyle.h"
#include "model/Geometry.h"
#include "model/Mockup3D.h"
#include "model/WindowChrome.h"

#include <optional>
#include <vector>

namespace pixoranda {

// Everything the renderer needs besides the shot itself: the marks on the shot, the crop, how the
// window's corners are treated, the backdrop style, the drawn window frame or device, the tilt and
// the marks around the shot. A plain value, so the editor, the clipboard, the exporters and the
// agent server can each hand the renderer their own copy and get the same picture.
struct OutputRecipe {
    std::vector<Annotation> annotations; // on the shot, in unit coordinates of the shot image
    std::optional<Rect> crop;            // unit rectangle of the shot image, top-left origin; absent = all
    bool windowCorners = false;          // the shot shows a window with rounded corners
    FrameStyle style;
    bool transparentCorners = true;      // the canvas gets rounded, transparent outer corners
    Size offset;                         // of the shot on the canvas, in points, y down
    Mockup3D mockup;
    std::optional<WindowChrome> chrome;  // a title bar and outline drawn around the shot
    double windowRadius = WindowChrome::windowCornerRadius; // of the captured window, in points
    std::optional<DeviceFrame> device;
    std::vector<Annotation> canvasMarks; // in unit coordinates of the canvas; drawn by overlayCanvasMarks only
    std::optional<Size> screen;          // inner size of the canvas in points; absent = the shot's own size

    friend bool operator==(const OutputRecipe&, const OutputRecipe&) = default;

    // An image with nothing added: no marks, no crop, no background, no shadow, no frame or tilt.
    static OutputRecipe plain();
};

}
