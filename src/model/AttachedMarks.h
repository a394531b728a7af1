#pragma once
// Marks attached to a text mark (a text's highlight is a separate mark whose `attachedTo` names the
// text) follow it: after every change of a mark list, each attached mark takes the text's current
// hit bounds, rotation and canvas placement, and marks whose text is gone are dropped rather than
// left at a stale place. The list keeps its order; a list without attachments comes back as it was.
#include "model/Annotation.h"
#include "model/EditorModelServices.h"

#include <vector>

namespace pixoranda {

// With the sizes in points of the two spaces a text can live in: the canvas and the shot.
std::vector<Annotation> syncAttachedMarks(std::vector<Annotation> marks, double canvasWidth, double canvasHeight,
    double shotWidth, double shotHeight);

// With the editor's canvas geometry and its capture's size in points.
std::vector<Annotation> syncAttachedMarks(const EditorModelServices& editor, std::vector<Annotation> marks);

}
