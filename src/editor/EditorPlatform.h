#pragma once
#include "platform/Clock.h"

namespace pixoranda {

class ImageLayerStore;
class Preferences;

// What an editor model asks of the desktop, as small interfaces with in-memory forms for tests:
// the user's preferences, the picture store of image marks and a monotonic clock. The application
// passes the process-wide ones.
struct EditorPlatform {
    Preferences& preferences;
    ImageLayerStore& imageLayers;
    Clock& clock;

    static EditorPlatform shared();
};

}
