#pragma once
// What the Background section's controls do to the editor's style. Each function makes its
// changes through `EditorModel::setStyle`, one whole style per assignment, and keeps the kind's
// recent choices in the model's preferences.
#include "model/Color.h"
#include "model/FrameStyle.h"

#include <QString>
#include <vector>

namespace pixoranda {

class EditorModel;

namespace BackgroundChoices {

inline constexpr int inlineLimit = 11;

// The index of the current kind: colorIndex, gradientIndex or imageIndex.
int currentIndex(const FrameStyle& style);
FrameStyle withCurrentIndex(FrameStyle style, int index);
// The style a swatch of choice `index` shows: every kind's index set to it, the rest unchanged.
FrameStyle swatchStyle(FrameStyle style, int index);
// Whether the user's own choice has a swatch: always for colours and gradients, for pictures only
// once one was chosen.
bool offersCustom(const FrameStyle& style);
// The inline grid: the kind's recent choices, then the other presets, at most 11.
std::vector<int> inlineIndexes(const FrameStyle& style, const Preferences& preferences);
// The popover's grid: every preset of the kind, then the user's own when it is offered.
std::vector<int> allIndexes(const FrameStyle& style);

// The two colours a custom gradient is drawn with: its first and last entries, white and black
// when it has none, as the renderer reads it.
std::pair<RGB, RGB> gradientEnds(const std::vector<RGB>& colors);

// A swatch click: remembered first among the kind's recents, then the background on with it.
void select(EditorModel& model, int index);
// A colour from the "Custom colour" field, then the custom choice selected.
void setCustomColor(EditorModel& model, const Color& color);
// The "From" (0) or "To" (1) colour: the gradient becomes those two drawn colours with one
// replaced, then the custom choice is selected.
void setCustomGradientColor(EditorModel& model, int end, const Color& color);
// A picture file chosen as the backdrop. Only a file that reads as a picture is taken; anything
// else changes nothing and gives false.
bool choosePicture(EditorModel& model, const QString& path);

// "3 marks on the background are hidden while it's off."
QString hiddenMarksNote(int count);

}

}
