#pragma once
#include "model/CanvasLayout.h"
#include "model/Capture.h"

namespace pixoranda {

// What the document model asks of the editor model of one window: the geometry of its canvas and
// the capture it edits. The editor model implements it; the document model's operations that
// need the editor's state (the attached-mark sync) read it through this, and never depend on the
// editor itself. Used on the main thread, with the editor model.
class EditorModelServices {
public:
    virtual ~EditorModelServices() = default;

    // `canvasLayout` of the current frame style, the capture's screen size and the shot size as
    // shown (cropped, with a drawn title bar or inside a device frame).
    virtual CanvasLayout canvasGeometry() const = 0;
    virtual const Capture& capture() const = 0;
};

}
