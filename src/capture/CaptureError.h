#pragma once
#include <QString>

namespace pixoranda {

// Why a capture gave no picture. Each case has one fixed sentence for the user; callers compare
// cases (the capture flow and the agent server single out the missing permission).
enum class CaptureError {
    noScreenRecordingPermission,
    nothingUnderCursor, // for callers that look for a window themselves; no capture raises it
    windowGone,
    displayGone,
    // Minimised or on another desktop: unmapped, so it has no pixels to read.
    windowOffScreen,
    // The application began to quit before the capture was done: the quit cut it short.
    quitting,
};

QString errorDescription(CaptureError error);

}
