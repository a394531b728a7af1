#pragma once
// Hex colour text, the form every custom colour of the system is stored in: "#" and six hexadecimal
// digits of sRGB red, green and blue. Reading is forgiving in a few exact ways (spaces and tabs around
// the text, a missing "#", a sign the number reader accepts) and strict in every other; writing always
// gives the canonical capital form, so a colour read and written again keeps its text.
#include "model/Color.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace pixoranda {

// An opaque sRGB colour, or nothing when the text is not a six-digit hex colour.
std::optional<Color> fromHex(QStringView text);

// "#RRGGBB" in capitals; components are clamped to 0...1 and rounded half away from zero.
QString hexString(const Color& color);

}
