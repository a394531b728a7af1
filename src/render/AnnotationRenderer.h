#pragma once
// The render pipeline: every finished image of the system (the editor's shown image, the
// clipboard, exports, the agent's previews) comes out of `render`, followed by
// `overlayCanvasMarks` when the style has a background and there are marks on the canvas.
// `render` composes in a fixed order: marks onto the shot, crop, window-corner treatment, the
// drawn window frame, the device frame, then (with a background) the canvas with its backdrop,
// the shadow and the shot placed flat or tilted. Every step that cannot be done leaves its input
// as it was; nothing here fails outward.
//
// Pure and reentrant: it reads only its arguments and runs on any thread. Large steps are split
// across cores internally.
#include "model/Annotation.h"
#include "render/OutputRecipe.h"

#include <QByteArray>
#include <QImage>
#include <optional>
#include <vector>

namespace pixoranda::AnnotationRenderer {

// The shot with the recipe applied; `scale` is pixels per point of the shot (positive, finite).
// Never contains the recipe's canvas marks.
QImage render(const QImage& shot, const OutputRecipe& recipe, double scale);

// A copy of the image with the marks drawn on it; absent when a bitmap cannot be made.
// `pixelated` and `backdrop` go to the mark painter (redactions, magnifiers and pop-outs). When the
// marks hold both a picture layer and a redaction, the picture layers are drawn first and the rest
// on top, so a redaction pixellates the pictures under it too.
std::optional<QImage> flatten(const QImage& image, const std::vector<Annotation>& marks,
    const std::optional<QImage>& pixelated, const std::optional<QImage>& backdrop, double scale);

// The finished picture: `render`, then the canvas marks over it when the style has a background.
QImage renderOutput(const QImage& shot, const OutputRecipe& recipe, double scale);

// The composed output with canvas marks drawn on it, kept only where the output is opaque, so a
// mark never paints into the canvas's transparent corners; pixels no mark reaches stay as they
// were. The input itself when there is nothing to draw or drawing fails. An output handed over
// (moved in) is drawn on in place.
QImage overlayCanvasMarks(QImage output, const std::vector<Annotation>& marks, double scale);

// The PNG of the image, its density recording the scale (72 × max(scale, 1) dots per inch, so a
// 2× image reads as half its pixel size in points). Absent when encoding fails.
std::optional<QByteArray> pngData(const QImage& image, double scale);

struct Downscaled {
    QImage image;
    double scale = 1;
};

// The image with its longer side reduced to `maxSide` pixels (smoothly), and the scale reduced by the
// same ratio; the input and its scale when it is not longer than that or cannot be reduced.
Downscaled downscale(const QImage& image, int maxSide, double scale);

}
