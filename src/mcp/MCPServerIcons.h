#pragma once
#include "model/Json.h"

#include <QByteArray>

namespace pixoranda {

// The logo as an SVG document (viewBox 0 0 256 256): a dark rounded square, a small yellow square
// at its upper left and a white pointer arrow.
const QByteArray& mcpLogoSVG();
// The application icon, 256 × 256 pixels, drawn once from the logo; empty when drawing failed.
const QByteArray& mcpIconPNGData();
// The server's "icons": the PNG as a data URL (256x256) and the SVG (any size).
const Json& mcpServerIcons();

}
