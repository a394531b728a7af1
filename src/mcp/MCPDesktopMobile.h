#pragma once
#include "model/FrameStyle.h"
#include "model/Json.h"

#include <span>
#include <string>

namespace pixoranda {

// The pieces of the desktop-and-mobile target that tests look at on their own: the two styles its
// sessions start from and the operations that turn the desktop shot into the mockup.

// Every decoration off: the phone session renders as the bare phone-sized shot.
FrameStyle phoneFrameStyle();
// The desktop shot on the first gradient with large padding and a shadow, never a window frame.
FrameStyle mockupFrameStyle();

// [{"op": "device", "value": "laptop"}], built once.
std::span<const Json> laptopDeviceOperations();

// The phone session's picture placed on the mockup's background, framed as a phone 62 % as tall
// as the whole picture: `phoneWidth` × `phoneHeight` is the framed phone (only their ratio
// counts), `canvasWidth` × `canvasHeight` the mockup's canvas in points.
Json phoneImageOperation(const std::string& mobileSessionID, double phoneWidth, double phoneHeight, double canvasWidth,
                         double canvasHeight);

}
