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

// Everything the rendered output depends on apart from the canvas marks. A canvas layer that shows
// the output beneath it (a lens, a pop-out, a redaction on the canvas) must be drawn again exactly
// when this changes.
struct OutputRecipeKey {
    std::vector<Annotation> annotations; // the shot marks
    std::optional<Rect> crop;
    FrameStyle style;
    Size offset;
    Mockup3D mockup;
    std::optional<WindowChrome> chrome;
    std::optional<DeviceFrame> device;
    bool fitToWindow = false;

    friend bool operator==(const OutputRecipeKey&, const OutputRecipeKey&) = default;
};

// The inputs of the canvas layers: the canvas marks, the canvas size in points and, only when a
// canvas mark shows the output beneath it, the output's key.
struct CanvasLayersKey {
    std::vector<Annotation> marks;
    Size size;
    std::optional<OutputRecipeKey> backdrop;

    friend bool operator==(const CanvasLayersKey&, const CanvasLayersKey&) = default;
};

}
