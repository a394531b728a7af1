/*
 * Converts an image mark's style to and from JSON, leaving out the two optional keys when unset so
 * that an absent choice stays absent after a round trip.
 */
#include "model/ImageLayerStyle.h"

namespace pixoranda {

void to_json(Json& j, const ImageLayerStyle& style)
{
    j = Json {
        { "cornerRadius", style.cornerRadius },
        { "shadow", style.shadow },
        { "border", style.border },
        { "opacity", style.opacity },
    };
    putOptional(j, "device", style.device);
    putOptional(j, "statusBar", style.statusBar);
}

void from_json(const Json& j, ImageLayerStyle& style)
{
    // The new value is complete before it is assigned, so a throwing field leaves the target
    // unchanged.
    style = {
        .cornerRadius = requiredField<double>(j, "cornerRadius"),
        .shadow = requiredField<bool>(j, "shadow"),
        .border = requiredField<bool>(j, "border"),
        .opacity = requiredField<double>(j, "opacity"),
        .device = optionalField<DeviceFrame::Kind>(j, "device"),
        .statusBar = optionalField<DeviceFrame::StatusBarMode>(j, "statusBar"),
    };
}

}
