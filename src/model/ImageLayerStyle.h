#pragma once
#include "model/DeviceFrame.h"
#include "model/Json.h"

#include <optional>

namespace pixoranda {

// How the picture of an image mark is drawn: rounded corners, a drop shadow, a border in the mark's
// colour, an opacity and optionally a device frame around it. Travels inside the mark's JSON
// ("imageStyle"); the member defaults are the style of a mark that carries none.
struct ImageLayerStyle {
    double cornerRadius = 8; // points; not used while a device frame is shown
    bool shadow = true;
    bool border = false;
    double opacity = 1;      // 0 to 1
    std::optional<DeviceFrame::Kind> device {};
    std::optional<DeviceFrame::StatusBarMode> statusBar {}; // absent behaves as `automatic`
    friend bool operator==(const ImageLayerStyle&, const ImageLayerStyle&) = default;

    DeviceFrame::StatusBarMode statusBarMode() const { return statusBar.value_or(DeviceFrame::StatusBarMode::automatic); }
};

void to_json(Json& j, const ImageLayerStyle& style);
// The four plain keys are required; an unknown "device" throws, an unknown "statusBar" string
// reads as `automatic`.
void from_json(const Json& j, ImageLayerStyle& style);

}
