#pragma once
// The history keeps its own PNG of every capture. Encoding one takes the drawing workers that the
// new editor's first frame paints with, so a capture that an editor shows is handed to the history
// only once that editor has painted its first frame; when it closes first, as it goes; and at
// the latest a second after the capture came, should the window never be shown.
#include "model/Capture.h"

namespace pixoranda {

class EditorWindowController;
class ScreenshotHistoryController;

// Records `capture` now when there is no editor or it has painted already, else as said above.
void recordCaptureAfterFirstFrame(ScreenshotHistoryController& history, const Capture& capture, EditorWindowController* editor);

}
