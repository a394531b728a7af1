#pragma once
// What the Selection section shows of a mark, as pure functions of the mark, so the rules are
// stated once and tested without widgets: which rows a kind gets, the chosen palette dot, the arrow
// shape, the stroke weight, the lens zoom segment and the readouts.
#include "model/Annotation.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace pixoranda {

namespace SelectionValues {

enum class Row { color, arrowStyle, line, magnifier, popOut, picture, rotation, deleteButton };

// The rows of a kind's section, top to bottom.
std::vector<Row> rows(AnnotationKind kind);
// "Delete Rectangle", "Delete Pop Out", …
QString deleteTitle(AnnotationKind kind);

// The palette row's colours; sky and purple are drawn on marks but not offered here.
inline constexpr std::array paletteRow { AnnotationColor::blue, AnnotationColor::red, AnnotationColor::orange,
    AnnotationColor::yellow, AnnotationColor::green, AnnotationColor::white, AnnotationColor::black };
// The dot drawn as chosen: the mark's colour (sky shown as blue) unless a custom colour replaces it.
std::optional<AnnotationColor> chosenDot(const Annotation& mark);

// Curved exactly for an arrow of three points.
bool showsCurved(const Annotation& mark);
StrokeWeight shownWeight(const Annotation& mark);
// "S", "M", "L".
QString weightTitle(StrokeWeight weight);

LoupeStyle shownLoupe(const Annotation& mark);
// A glass lens offers zoom steps in place of the placement.
bool showsZoomRow(const Annotation& mark);
inline constexpr std::array zoomOptions { 1.5, 2.0, 3.0, 4.0 };
// "2×" for whole numbers, else one decimal whatever the user's locale ("1.5×").
QString zoomTitle(double zoom);
// The index of the zoom option nearest the lens's magnification, the earlier one on a tie.
int shownZoomIndex(const Annotation& mark);

PopOutStyle shownPopOut(const Annotation& mark);
ImageLayerStyle shownPicture(const Annotation& mark);
// "110%": a fraction as a whole percent, halves away from zero.
QString percentText(double fraction);
// The pop-out's corner radius rounded; the picture's cut to its whole part.
QString popOutCornerText(double radius);
QString pictureCornerText(double radius);

}

}
