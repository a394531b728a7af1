#pragma once
// The drawn parts of backdrops: the diagonal gradient of gradient backdrops and the nine wallpaper
// recipes (a vertical gradient with discs, glows, waves or peaks over it). All positions are
// fractions of the rectangle, so a swatch and a 5K canvas show the same picture.
#include "model/Geometry.h"
#include "model/RGB.h"

#include <QGradient>
#include <span>
#include <utility>

class QPainter;

namespace pixoranda::AnnotationRenderer {

inline constexpr int wallpaperCount = 9;

// Opaque stops along the 45° diagonal: the first at the top-left corner, the last at the
// bottom-right one (for a rectangle that is not square, at those corners' projections onto the
// diagonal), padded beyond both ends. Nothing is drawn for an empty stop list.
void drawDiagonalGradient(const QGradientStops& stops, QPainter& painter, const Rect& rect);

// A soft disc: the colour at full opacity at the centre fading to none at the radius, nothing
// beyond. The glows of wallpapers and the blobs of gradient presets.
void drawGlow(const RGB& colour, Point centre, double radius, QPainter& painter);

// Wallpaper 0...7 by index; every other index draws wallpaper 8, "Ocean".
void drawWallpaper(int index, QPainter& painter, const Rect& rect);

// Sine waves rising from the bottom edge, one per colour, each lower one first, at opacity 0.85.
void drawWaves(std::span<const RGB> colours, QPainter& painter, const Rect& rect);

// Opaque zigzag ridges, one per (colour, depth below the top as a fraction of the height); each
// layer's peaks fall where the one before had its valleys.
void drawPeaks(std::span<const std::pair<RGB, double>> layers, QPainter& painter, const Rect& rect);

}
