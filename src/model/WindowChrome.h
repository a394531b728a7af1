#pragma once
#include "model/Json.h"

#include <QImage>
#include <QString>
#include <array>
#include <optional>

class QPainter;
class QRectF;

namespace pixoranda {

// A window title bar drawn back onto a shot that lost its own: the title shown centred in it and
// whether it is the dark variant. The bar, its traffic lights and the rounded, outlined window
// corners are picture content: they are drawn into the output image, not by the window manager.
struct WindowChrome {
    // The user's choice of when a bar is drawn, stored in the frame style by raw string.
    // `automatic` is stored as "auto" (a keyword here).
    enum class Mode { automatic, always, off };
    static constexpr std::array allModes { Mode::automatic, Mode::always, Mode::off };

    std::optional<QString> title;
    bool dark = false;
    friend bool operator==(const WindowChrome&, const WindowChrome&) = default;

    static constexpr double barHeight = 28;           // points
    static constexpr double windowCornerRadius = 10;  // points
    static constexpr double trafficLightDiameter = 12;
    static constexpr std::array<double, 3> trafficLightLefts { 14, 34, 54 }; // from the bar's left edge
    static constexpr double titleFontSize = 13;

    // The picture (scale = pixels per point) with the bar above it, all four corners of the result
    // rounded and outlined like a window. Returns the picture unchanged when it cannot draw.
    static QImage apply(const QImage& picture, const std::optional<QString>& title, bool dark, double scale);
    QImage apply(const QImage& picture, double scale) const { return apply(picture, title, dark, scale); }

    // The bar alone, round(width × scale) (at least 1) by round(28 × scale) pixels; nothing when the
    // bitmap cannot be made.
    static std::optional<QImage> barImage(const std::optional<QString>& title, bool dark, double widthInPoints, double scale);

    // Draws the bar into rect (pixels of the painter's device) at the given scale.
    static void drawBar(QPainter& painter, const std::optional<QString>& title, bool dark, const QRectF& rect, double scale);
};

std::string_view rawValue(WindowChrome::Mode mode);
std::optional<WindowChrome::Mode> windowChromeModeFromRawValue(std::string_view raw);
void to_json(Json& j, const WindowChrome::Mode& mode);
void from_json(const Json& j, WindowChrome::Mode& mode); // an unknown string throws

// Whether the top of a shot is dark (mean luma of its top 24 rows below 0.4, transparency counting
// as black): the dark bar goes on a dark shot.
bool isDarkTopEdge(const QImage& picture);

// The corner radius, in the picture's pixels, of a window picture with transparent rounded
// corners, measured along the corner diagonals; nothing for pictures under 9 pixels either way or
// with no opaque pixel near any corner.
std::optional<double> estimateWindowCornerRadius(const QImage& picture);

}
