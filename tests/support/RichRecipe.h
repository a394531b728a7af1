#pragma once
// The one "rich" output recipe that the render tests, the golden render and the render and export
// benchmarks share, so their figures and pictures speak of the same job: a preset gradient with
// blobs, a 60 % shadow and twenty marks of every common kind (five arrows, four boxes, two circles,
// two highlights, two texts, two steps, a redaction, a spotlight and a magnifier), one arrow and
// one text of them on the canvas around the shot.
#include "model/Capture.h"
#include "render/OutputRecipe.h"

#include <QImage>

namespace pixoranda::test {

// The recipe; `tilted` turns the 3D mockup on with its default angles.
OutputRecipe richRecipe(bool tilted = false);

// The pixels per point of the 5K shot the recipe is meant for.
inline constexpr double richScale = 2;

// tests/fixtures/shot-5120x2880.png in the renderer's pixel format, decoded once per process.
const QImage& richShot();

// The 5K shot as a display capture of its size in points, with no interface elements.
Capture richDisplayCapture();

}
