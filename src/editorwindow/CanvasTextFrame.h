#pragma once
#include "model/Geometry.h"
#include "model/TextStyle.h"

#include <QColor>

namespace pixoranda {

// Where the in-place text editor of an open text draft lies on the canvas, in view points: the
// dashed box the canvas draws, the origin the text starts at (3 × zoom right of and 2 × zoom below
// the draft's point, as the finished text mark draws it) and what the editing field needs to break
// lines where the mark will.
struct CanvasTextFrame {
    Rect box;             // the padded, dashed box; its top-left corner is the draft's point
    Rect content;         // the box without its padding: where the field and the placeholder go
    double zoom = 1;      // view points per point of the draft's space
    double wrapWidth = 0; // view points: the space left to the right of the point, times zoom
    double layoutWidth = 0; // view points: the measured text width plus 2, times zoom
    TextStyle style;
    QColor color;         // the text's colour

    friend bool operator==(const CanvasTextFrame&, const CanvasTextFrame&) = default;
};

}
