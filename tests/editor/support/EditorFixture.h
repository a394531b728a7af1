#pragma once
// Editor models over an in-memory desktop.
#include "editor/EditorModel.h"
#include "support/EditorPlatformFixture.h"

#include <memory>
#include <optional>

namespace pixoranda::test {

struct CaptureSpec {
    QSize pixels { 800, 500 };
    double density = 2;
    Capture::Kind kind = Capture::Kind::area;
    WindowRelation relation = WindowRelation::none();
    std::optional<Rect> windowFrame {};
    std::optional<double> windowCornerRadius {};
    std::optional<Size> screenSize = Size { 1440, 900 };
    std::vector<UIElementSnapshot> elements {};
};

// A capture of a soft diagonal gradient with a darker band, so flattened marks and filled corners
// differ from it and from each other.
Capture makeCapture(const CaptureSpec& spec = {});

// The models of one fixture share its desktop (its marks pasteboard too), as the windows of one
// process do.
class EditorFixture : public EditorPlatformFixture {
public:
    std::unique_ptr<EditorModel> makeModel(const CaptureSpec& spec = {}, std::optional<FrameStyle> style = std::nullopt);
    std::unique_ptr<EditorModel> makeModel(Capture capture, std::optional<FrameStyle> style = std::nullopt);
    // The text style a window opened now starts its texts with: the last edit in any window, also
    // while it still waits to be written.
    TextStyle rememberedTextStyle();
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
// Runs the thread pool and the GUI thread's events until every picture load that was started has
// handed over its last picture (each load starts its next picture from the GUI thread).
void finishPictureLoads();

}
