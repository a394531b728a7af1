#pragma once
#include "model/AnnotationColor.h"
#include "model/Geometry.h"
#include "model/TextStyle.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace pixoranda {

// The one in-place text edit a window can have open: a new text, or the words of an existing text
// mark (`replacing`) while that mark is hidden from every render.
struct TextDraft {
    Point point;                         // top-left corner, unit coordinates of its space
    QString text {};                     // as typed, untrimmed, line breaks as "\n"
    std::optional<QUuid> replacing {};   // the text mark being edited
    std::optional<Point> tip {};         // the edited mark's tip, shown while editing, never written back
    TextStyle style {};
    std::optional<AnnotationColor> color {}; // absent: the edited mark's colour, else the current one
    bool onCanvas = false;

    friend bool operator==(const TextDraft&, const TextDraft&) = default;
};

}
