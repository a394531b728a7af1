#pragma once
// Editor models over an in-memory desktop: preferences in a file of their own, a picture store in a
// folder of its own, a clock that moves only when told, a clipboard in memory, dialogs that
// answer from a script and a marks pasteboard of its own.
#include "editor/EditorModel.h"
#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"
#include "support/RecordingDialogs.h"
#include "platform/ManualClock.h"
#include "platform/Preferences.h"
#include "render/ImageLayerStore.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace pixoranda::test {

struct CaptureSpec {
    QSize pixels { 800, 500 };
    double density = 2;
    Capture::Kind kind = Capture::Kind::area;
    WindowRelation relation = WindowRelation::none();
    std::optional<Rect> windowFrame;
    std::optional<double> windowCornerRadius;
    std::optional<Size> screenSize = Size { 1440, 900 };
    std::vector<UIElementSnapshot> elements;
};

// A capture of a soft diagonal gradient with a darker band, so flattened marks and filled corners
// differ from it and from each other.
Capture makeCapture(const CaptureSpec& spec = {});

class EditorFixture {
public:
    EditorFixture();

    Preferences& preferences() { return *m_preferences; }
    ManualClock& clock() { return m_clock; }
    ImageLayerStore& imageLayers() { return *m_imageLayers; }
    MemoryPasteboard& pasteboard() { return m_pasteboard; }
    RecordingDialogs& dialogs() { return m_dialogs; }
    // One per fixture, so the models of one fixture share it as the windows of one process do.
    MarksPasteboard& marks() { return m_marks; }
    EditorPlatform platform() { return { *m_preferences, *m_imageLayers, m_clock, m_pasteboard, m_dialogs, m_marks }; }

    std::unique_ptr<EditorModel> makeModel(const CaptureSpec& spec = {}, std::optional<FrameStyle> style = std::nullopt);
    std::unique_ptr<EditorModel> makeModel(Capture capture, std::optional<FrameStyle> style = std::nullopt);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<ImageLayerStore> m_imageLayers;
    ManualClock m_clock;
    MemoryPasteboard m_pasteboard;
    RecordingDialogs m_dialogs;
    MarksPasteboard m_marks;
};

// A window's interface on a 1000 × 500 point shot (pixels 2000 × 1000 at density 2), by id:
// 0 the window; 1 a toolbar, 2 a toolbar item, 3 a wrapper of the item's frame (within 0.002),
// 4 the "Save" button in it, 5 the button's static text; 6, 7, 8 nested groups, 9 a static text
// in the innermost; 10 a popover on the front layer over the toolbar's right part, 11 a small
// button of the toolbar under it; 12 the "OK" button; 13 a static text without any words.
std::vector<UIElementSnapshot> sampleElements();
// That shot with those elements and no window.
CaptureSpec elementShot();

// A style with the background on or off and no auto-balance crop, so the shot is the whole capture.
FrameStyle withBackground(bool on);
// A picture of one colour, and the PNG another application would offer of a picture.
QImage filledPicture(int width, int height, QRgb fill = qRgb(30, 140, 200));
QByteArray pngBytes(const QImage& image);

Annotation box(Rect frame, AnnotationColor color = AnnotationColor::red);
Annotation step(Point centre);
Annotation onCanvas(Annotation mark);

// Runs the GUI thread's events until the model's debounced refresh has had its turn.
void settle();

}
