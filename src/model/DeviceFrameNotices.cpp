/*
 * Picks a fixed sentence for each kind; the views point at string literals, so they stay valid for
 * the whole run.
 */
#include "model/DeviceFrameNotices.h"

namespace pixoranda {

std::string_view deviceMismatchSentence(DeviceFrame::Kind kind)
{
    switch (kind) {
    case DeviceFrame::Kind::laptop:
        return "MacBook frame needs a desktop screenshot. Use iPhone for phone screenshots.";
    case DeviceFrame::Kind::phone:
        return "iPhone frame needs a mobile screenshot. Capture your phone with iPhone Mirroring or the iOS Simulator, "
               "or open a phone screenshot.";
    case DeviceFrame::Kind::tablet:
        return "iPad frame needs a tablet-shaped screenshot (about 4:3). Capture an iPad with the Simulator or open an "
               "iPad screenshot.";
    }
    // Reached only by a value outside the named kinds, which gets an empty view.
    return {};
}

}
