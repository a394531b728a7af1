#pragma once
// The look of a magnifier mark: a glass or classic lens, round or rounded-square, over the magnified
// spot or beside it. Each option is read on its own and leniently: an unknown or missing option takes
// its first case, so a damaged style never makes a mark unreadable.
#include "model/Json.h"

#include <QString>

namespace pixoranda {

class Preferences;

struct LoupeStyle {
    enum class Look { glass, classic };
    enum class Shape { circle, rounded };
    enum class Placement { callout, inPlace };
    static const EnumNames<Look> lookNames;
    static const EnumNames<Shape> shapeNames;
    static const EnumNames<Placement> placementNames;

    Look look = Look::glass;
    Shape shape = Shape::circle;
    Placement placement = Placement::callout;

    friend bool operator==(const LoupeStyle&, const LoupeStyle&) = default;

    // The editor's default for new magnifiers, under "loupeStyle".
    static LoupeStyle load(Preferences& preferences);
    static LoupeStyle load();
    void save(Preferences& preferences) const;
    void save() const;
};

// The display titles of the options ("Glass", "Rounded", "In place", …).
QString title(LoupeStyle::Look look);
QString title(LoupeStyle::Shape shape);
QString title(LoupeStyle::Placement placement);

void to_json(Json& j, const LoupeStyle& style);
// Fails only when the value is not an object.
void from_json(const Json& j, LoupeStyle& style);

size_t qHash(const LoupeStyle& style, size_t seed = 0) noexcept;

}
