#pragma once
// The preset colours of the colour grid, as hex entries ("#" and six capital digits), and the
// reading of a typed hex colour. The rows are computed once per process.
#include "model/Color.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>

namespace pixoranda::ColorGridColors {

inline constexpr int columns = 12;
inline constexpr int hueRows = 10;

// Red, orange, yellow, green, cyan, blue, magenta, purple, brown, white, grey, black.
const QStringList& basicRow();
// White to black in 12 steps, each component truncated: 255, 231, 208, … 23, 0.
const QStringList& greyRow();
// 10 rows of 12 hues, from the darkest saturated row 0 to the palest row 9.
const std::array<QStringList, hueRows>& hueGrid();

// HSB to sRGB in doubles, hue, saturation and brightness in 0...1.
Color fromHsb(double hue, double saturation, double brightness);

// A typed colour: spaces and tabs around it dropped, one leading "#" dropped, three characters
// doubled one by one ("abc" → "aabbcc"), then a strict six-digit hex colour; nothing otherwise.
std::optional<Color> colorFromHexInput(QStringView text);

}
