#pragma once
// The editor's live canvas shows a document's marks as three transparent layers of the preview's
// size rather than one flattened picture, so that it can stack them with its own drawing between
// them and repaint one without the others: what changes or hides the screenshot's own pixels
// (picture layers, redactions, lenses, spotlights, pop-outs), the highlights, and every other mark.
// The painting itself is the mark painter's, through `flatten`.
#include "model/Annotation.h"

#include <QImage>
#include <optional>
#include <vector>

namespace pixoranda::AnnotationRenderer {

struct CanvasLayers {
    std::optional<QImage> under;      // image, redact, magnifier, spotlight, popOut
    std::optional<QImage> highlights; // highlight
    std::optional<QImage> marks;      // arrow, box, circle, pencil, step, text

    friend bool operator==(const CanvasLayers&, const CanvasLayers&) = default;
};

// Whether a mark of this kind goes to the under layer.
bool isUnderLayerKind(AnnotationKind kind);

// Paints `marks` (unit coordinates) into the three layers of a preview of `width` × `height`
// pixels (each rounded half away from zero, at least 1) at `scale` pixels per point. A layer is
// absent when it has no marks. `backdrop` is the preview the marks lie on; redactions pixellate it
// and lenses and pop-outs copy it with the redactions already applied, so none of them ever shows
// what a redaction hides. A backdrop of any other size than the layers' is ignored: redactions then
// paint nothing visible and lenses and pop-outs show no screenshot pixels at all.
CanvasLayers canvasLayers(const std::vector<Annotation>& marks, const std::optional<QImage>& backdrop, double width,
    double height, double scale);

// The layers `canvasLayers(marks, std::nullopt, width, height, scale)` gives, pixel for pixel, made
// from `previous`, what that gave for `previousMarks`: a layer whose marks are those it had is kept,
// and picture layers put on top of an under layer of picture layers alone are drawn over it (in
// place, when nothing else holds it), so adding a layer draws that layer only. Absent when the
// marks did not change so (then only a whole build gives the layers).
std::optional<CanvasLayers> grownCanvasLayers(CanvasLayers previous, const std::vector<Annotation>& previousMarks,
    const std::vector<Annotation>& marks, double width, double height, double scale);

// Whether going from `previousMarks` to `marks` only puts picture layers on top of an under layer
// of picture layers alone: what `grownCanvasLayers` draws rather than keeps or refuses.
bool addsPicturesOnTop(const std::vector<Annotation>& previousMarks, const std::vector<Annotation>& marks);

}
