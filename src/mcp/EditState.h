#pragma once
#include "model/Annotation.h"
#include "model/Capture.h"
#include "model/DeviceFrame.h"
#include "model/FrameStyle.h"
#include "model/Geometry.h"
#include "model/Mockup3D.h"
#include "model/WindowChrome.h"
#include "render/OutputRecipe.h"

#include <optional>
#include <vector>

namespace pixoranda {

// The agent's copy of what an editor window holds for one document: the marks, the backdrop
// style, the crop, the device frame and the tilt. A plain value stored whole in each revision; the
// functions below turn it, with its session's capture, into the renderer's input and into the
// canvas size that fractions on the background layer refer to.
struct EditState {
    std::vector<Annotation> annotations; // in drawing order; `onCanvas` marks lie on the backdrop
    FrameStyle style;
    bool fitToWindow = false;
    std::optional<Rect> customCrop; // unit rectangle of the shot
    Size shotOffset;
    Mockup3D mockup;
    std::optional<DeviceFrame::Kind> device;
    DeviceFrame::StatusBarMode statusBarMode = DeviceFrame::StatusBarMode::automatic;
    double phoneScroll = 0;
    friend bool operator==(const EditState&, const EditState&) = default;

    // A new document's state. It fits the shot to its window when the capture is a whole window
    // (or a display) with a known window frame and the style does not turn the window frame off.
    static EditState initial(const Capture& capture, FrameStyle style);
};

// The OutputRecipe of the state, every field filled.
OutputRecipe rendererInput(const Capture& capture, const EditState& state);
// The crop that is applied: the custom one, else the window frame when fitting to it, evened out
// by auto-balance (a balanced region within 0.002 of the whole shot is no crop).
std::optional<Rect> cropRect(const Capture& capture, const EditState& state);
// The drawn title bar, if any.
std::optional<WindowChrome> windowChrome(const Capture& capture, const EditState& state);
std::optional<DeviceFrame> deviceFrame(const Capture& capture, const EditState& state);
// The finished picture's canvas in points: the shot, cropped, with its title bar or in its device,
// then padded by the backdrop.
Size canvasSize(const Capture& capture, const EditState& state);
// The screen the capture came from, in points: known, else the capture's own for a display, else
// the display that holds its centre.
Size captureScreenSize(const Capture& capture);
// The capture's size in points (its pixel size over its pixel density).
Size capturePointSize(const Capture& capture);

}
