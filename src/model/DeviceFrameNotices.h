#pragma once
#include "model/DeviceFrame.h"

#include <string_view>

namespace pixoranda {

// Why a device frame cannot go around a picture of the wrong shape: one sentence per kind, naming
// the frame as it is drawn and where a picture of its shape comes from.
std::string_view deviceMismatchSentence(DeviceFrame::Kind kind);

}
