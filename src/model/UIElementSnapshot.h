#pragma once
#include "model/Json.h"

#include <QString>
#include <optional>
#include <span>

namespace pixoranda {

// One interface element the accessibility walk found under a capture. The editor draws a mark
// around exactly the element under the pointer; the agent server lists them to the assistant. Roles
// are the system's role strings ("AXButton", "AXTextField", …) whatever toolkit the element came
// from, so every table here is written once against them.
struct UIElementSnapshot {
    int id = 0;                // index in the capture's element list
    std::optional<int> parent {}; // id of the nearest recorded ancestor
    QString role;
    std::optional<QString> subrole {};
    std::optional<QString> title {};
    std::optional<QString> elementDescription {};
    std::optional<QString> value {};
    std::optional<QString> identifier {};
    bool isEnabled = true;
    Rect frame;     // clipped to the capture, unit coordinates of the capture
    int layer = 0;  // window stacking: 1, 2, … from the front; 0 for the menu bar and single windows
    int depth = 0;  // depth in the walk of its window; the root has 0

    friend bool operator==(const UIElementSnapshot&, const UIElementSnapshot&) = default;

    // The readable role: "Password Field", "Pop-up Button", "Text Field", …
    QString roleName() const;

    // The element under a point (unit coordinates of the capture) as a click should choose it: the
    // smallest element of the frontmost layer, promoted from a bare text, image or group to the
    // control holding it, then `levels` parents up, where a parent with the same frame costs nothing.
    // Runs on every pointer move, over up to 8000 elements.
    static std::optional<UIElementSnapshot> elementAtPoint(std::span<const UIElementSnapshot> elements, Point point,
                                                           int levels);
    // `levels` ancestors up from an element of the list, as elementAtPoint climbs from the element
    // it found: elementAtPoint(…, levels) is climbed(…, elementAtPoint(…, 0), levels).
    static UIElementSnapshot climbed(std::span<const UIElementSnapshot> elements, const UIElementSnapshot& element,
                                     int levels);
};

void to_json(Json& j, const UIElementSnapshot& element);
void from_json(const Json& j, UIElementSnapshot& element); // throws JsonError

}

template <>
struct std::hash<pixoranda::UIElementSnapshot> {
    size_t operator()(const pixoranda::UIElementSnapshot& element) const noexcept;
};
