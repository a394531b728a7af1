#pragma once
#include "model/Geometry.h"
#include "model/Json.h"
#include "model/RGB.h"

#include <QBrush>
#include <QImage>
#include <QPainterPath>
#include <QRgb>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

class QPainter;

namespace pixoranda {

// A laptop, phone or tablet body drawn around a shot, which becomes the device's screen.
// Not stored; the editor keeps one per window and the renderer receives it in its recipe.
// Every position of the frame comes from `layout`, so the editor, the renderer and the agent
// server agree on where the screen and the shot lie.
struct DeviceFrame {
    enum class Kind { laptop, phone, tablet };
    static constexpr std::array allKinds { Kind::laptop, Kind::phone, Kind::tablet };

    // Whether a phone's status-bar strip is drawn. `automatic` is stored as "auto" (a keyword here).
    enum class StatusBarMode { automatic, on, off };
    static constexpr std::array allStatusBarModes { StatusBarMode::automatic, StatusBarMode::on, StatusBarMode::off };

    // The two colours a phone's status-bar strip is drawn with: `top` for the strip and the screen
    // above the shot's middle, `bottom` below it and for the home indicator.
    struct StatusBarFill {
        RGB top;
        RGB bottom;
        friend constexpr bool operator==(const StatusBarFill&, const StatusBarFill&) = default;

        // The prevailing colours of the top 3 % and bottom 8 % of a picture, or of a crop of it
        // given in unit coordinates; white for both when nothing can be sampled. Bounded work
        // (at most 160 × 2000 samples) so it can run on every edit.
        static StatusBarFill sampled(const QImage& picture, const std::optional<Rect>& crop = std::nullopt);
    };

    // The frame's geometry for one shot size, in the caller's units (points or pixels), top-left
    // origin, y down.
    struct Layout {
        Size canvas;    // the whole framed picture
        Rect body;      // the device body; for the laptop, its lid
        Rect screen;
        Rect shot;      // where the whole shot goes; may reach past the screen (phone scrolling)
        double scale = 1; // one device unit in the caller's units
        bool portrait = false;
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    static constexpr double statusBarHeight = 59;      // device units
    static constexpr double phoneScreenCorner = 44.5;  // device units

    Kind kind = Kind::laptop;
    bool notch = false;                      // laptop only
    std::optional<StatusBarFill> statusBar {}; // phone only: a 59-unit strip above the shot
    double scroll = 0;                       // phone only: 0 shows the top of a tall shot, 1 the bottom
    friend bool operator==(const DeviceFrame&, const DeviceFrame&) = default;

    Layout layout(Size shotSize) const;
    // The part of the shot that can be seen: for a phone, the shot within the screen below the
    // status bar; otherwise the whole shot rectangle.
    Rect visibleShotRect(const Layout& layout) const;
    // What the shot is clipped to when drawn into the frame (non-zero winding).
    QPainterPath screenClipPath(const Layout& layout) const;

    // Whether a picture of that size suits the kind; sizes that are not positive never do.
    static bool fits(Kind kind, Size size);
    // The preferred kind when it fits, else the first kind that fits in an order chosen by the
    // picture's breadth; nothing when none does.
    static std::optional<Kind> suggestedKind(std::optional<Kind> preferred, Size size);

    // Drawing (pixels of the painter's device; the layout's units are those pixels).
    // The picture inside its device; the picture itself when nothing can be drawn.
    QImage render(const QImage& picture) const;
    // The editor canvas's layers under and over the live shot, for a shot size in points at a
    // scale: the body layer holds the body and the overlay, the top layer the overlay alone.
    std::optional<QImage> bodyImage(Size shotSize, double scale) const;
    std::optional<QImage> topImage(Size shotSize, double scale) const;
    void drawBody(const Layout& layout, QPainter& painter) const;
    // The outline of all drawBody covers (its strokes' outer halves aside), for the shadow it casts.
    QPainterPath silhouette(const Layout& layout) const;
    void drawOverlay(const Layout& layout, QPainter& painter) const;
    // Where drawOverlay paints (its antialiased edges aside): a bitmap of the overlay alone need
    // cover no more. Null when it paints nothing.
    Rect overlayBounds(const Layout& layout) const;
    void drawLaptopBody(const Layout& layout, QPainter& painter) const;
    void drawSideButtons(const Layout& layout, QPainter& painter) const;
    void drawStatusBar(const Layout& layout, const StatusBarFill& fill, QPainter& painter) const;
};

// A rounded rectangle with continuous (squircle-like) corners: the phone's screen and body shape.
QPainterPath phoneOutlinePath(const Rect& rect, double cornerRadius);

// A rectangle whose top corners have one radius and bottom corners another (0 = square).
QPainterPath roundedRectPath(const Rect& rect, double topRadius, double bottomRadius);


// The stops of a drawn gradient: each 0xRRGGBB colour at the given alpha at its location.
QGradientStops hexGradient(std::span<const std::pair<std::uint32_t, double>> stops, double alpha = 1);

// Whether a pixel size is that of an upright phone screenshot (within 2 pixels of a known size).
bool isPhoneScreenshotSize(double width, double height);

// The prevailing colour of rows [firstRow, endRow) of an opaque pixel buffer rowWidth pixels wide:
// the mean of the most populated bucket of colours equal in their top five bits per channel, so
// a few stray pixels never tint it. White for an empty band.
RGB dominantColor(int firstRow, int endRow, int rowWidth, std::span<const QRgb> pixels);

std::string_view rawValue(DeviceFrame::Kind kind);
std::optional<DeviceFrame::Kind> deviceKindFromRawValue(std::string_view raw);
void to_json(Json& j, const DeviceFrame::Kind& kind);
void from_json(const Json& j, DeviceFrame::Kind& kind); // an unknown string throws

std::string_view rawValue(DeviceFrame::StatusBarMode mode);
std::optional<DeviceFrame::StatusBarMode> statusBarModeFromRawValue(std::string_view raw); // strict
void to_json(Json& j, const DeviceFrame::StatusBarMode& mode);
// Lenient, so old or foreign stored values stay usable: "on" and "off" are themselves, every other
// string is `automatic`; only a value that is not a string throws.
void from_json(const Json& j, DeviceFrame::StatusBarMode& mode);

}
