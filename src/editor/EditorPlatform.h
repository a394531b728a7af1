#pragma once
#include "platform/Clock.h"

namespace pixoranda {

class DesktopDialogs;
class GeneralPasteboard;
class ImageLayerStore;
class MarksPasteboard;
class Preferences;

// What an editor model asks of the desktop, as small interfaces with in-memory forms for tests:
// the user's preferences, the picture store of image marks, a monotonic clock, the general
// clipboard, the beep and modal dialogs, and the private pasteboard of copied marks. The
// application passes the process-wide ones. Each must outlive the models made with it: a final
// clipboard write may land after its model is gone.
struct EditorPlatform {
    Preferences& preferences;
    ImageLayerStore& imageLayers;
    Clock& clock;
    GeneralPasteboard& pasteboard;
    DesktopDialogs& dialogs;
    MarksPasteboard& marks;

    static EditorPlatform shared();
};

}
