#pragma once
// The look of a pop-out mark: how much the lifted copy is enlarged, its corner radius, its shadow and
// whether the rest of the picture is dimmed. Read leniently: old or hand-edited data always yields a
// usable style, each unreadable field falling back to its default and out-of-range numbers clamped.
#include "model/Json.h"

namespace pixoranda {

class Preferences;

struct PopOutStyle {
    double scale = 1.1;
    double cornerRadius = 8;
    bool shadow = true;
    bool dimsRest = true;

    friend bool operator==(const PopOutStyle&, const PopOutStyle&) = default;

    // The editor's default for new pop-outs, under "popOutStyle".
    static PopOutStyle load(Preferences& preferences);
    static PopOutStyle load();
    void save(Preferences& preferences) const;
    void save() const;
};

void to_json(Json& j, const PopOutStyle& style);
// Fails only when the value is not an object; `scale` is clamped to 1...1.4, `cornerRadius` to
// 0...40 (styles made in code keep what they were given).
void from_json(const Json& j, PopOutStyle& style);

size_t qHash(const PopOutStyle& style, size_t seed = 0) noexcept;

}
