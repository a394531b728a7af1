#pragma once
#include "model/Json.h"
#include "model/RGB.h"

#include <array>
#include <optional>
#include <string_view>

namespace pixoranda {

// A laptop, phone or tablet body drawn around a shot, which becomes the device's screen.
// Not stored; the editor keeps one per window and the renderer receives it in its recipe.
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
    };

    Kind kind = Kind::laptop;
    bool notch = false;                      // laptop only
    std::optional<StatusBarFill> statusBar;  // phone only: a 59-unit strip above the shot
    double scroll = 0;                       // phone only: 0 shows the top of a tall shot, 1 the bottom
    friend bool operator==(const DeviceFrame&, const DeviceFrame&) = default;
};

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
