#pragma once
// The editing aids the canvas draws over each mark space, from the model's state alone: the snap
// highlight, the outline of a rectangle being drawn, the line of an arrow or pencil being drawn,
// the dashed outline and handles of the selected mark, and the box of the in-place text editor
// with its placeholder. Each aid takes its geometry from the space's reference rectangle R (where
// the space's unit square lies in the view) and its scale z (view points per point of the space).
#include "editor/MarkSpace.h"
#include "editorwindow/CanvasTextFrame.h"
#include "model/Geometry.h"

#include <optional>

class QPainter;

namespace pixoranda {

class EditorModel;

namespace CanvasOverlay {

inline const QString placeholder = QStringLiteral("Type here");

void draw(QPainter& painter, const EditorModel& model, MarkSpace space, const Rect& reference, double zoom);

// The text draft's frame when the draft is open in this space.
std::optional<CanvasTextFrame> textFrame(const EditorModel& model, MarkSpace space, const Rect& reference, double zoom);

// Where the aids of a space paint now, in view points (null when none): what a repaint must
// cover when they change.
Rect bounds(const EditorModel& model, MarkSpace space, const Rect& reference, double zoom);

}

}
