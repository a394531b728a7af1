#pragma once
// What a mark is. Besides its raw value each kind carries the facts the editor's tools are built
// from (label, icon, shortcut, whether the colour applies, whether it is drawn by dragging, whether
// it turns), kept in one table so a new kind is described in one place.
#include "model/Json.h"

#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace pixoranda {

enum class AnnotationKind { highlight, arrow, box, circle, pencil, spotlight, popOut, redact, step, text, magnifier, image };

inline constexpr std::array allAnnotationKinds { AnnotationKind::highlight, AnnotationKind::arrow, AnnotationKind::box,
    AnnotationKind::circle, AnnotationKind::pencil, AnnotationKind::spotlight, AnnotationKind::popOut,
    AnnotationKind::redact, AnnotationKind::step, AnnotationKind::text, AnnotationKind::magnifier, AnnotationKind::image };

std::string_view rawValue(AnnotationKind kind);
std::optional<AnnotationKind> annotationKindFromRawValue(std::string_view raw); // exact, case-sensitive

QString label(AnnotationKind kind);      // "Highlighter", "Pop Out", "Hide", …
QString symbolName(AnnotationKind kind); // the symbol the tool shows; the icon table maps it
QString shortcutKey(AnnotationKind kind); // one lower-case letter
bool usesColor(AnnotationKind kind);
bool drawsByDragging(AnnotationKind kind);
bool isRotatable(AnnotationKind kind);

// The editor header's two tool groups, in order; pictures are added by their own command.
const std::array<std::vector<AnnotationKind>, 2>& toolGroups();

void to_json(Json& j, const AnnotationKind& kind);
void from_json(const Json& j, AnnotationKind& kind); // an unknown string throws

}
