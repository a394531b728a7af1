// The canvas as it paints, compared with committed pictures at ratios 1 and 2: each sheet is a
// grid of small canvases, one per scene.
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "support/GoldenImage.h"
#include "support/WindowFixture.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace pixoranda {
namespace {

// In logical units: at ratio 2 a tile covers 600 by 440 pixels and a sheet of four columns is 2400
// pixels wide.
constexpr QSize tile(300, 220);
constexpr int columns = 4;

// A small two-tone interface: a dark title strip, a light body and a button.
Capture sceneCapture()
{
    Capture capture;
    capture.image = QImage(480, 320, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(245, 246, 248));
    QPainter painter(&capture.image);
    painter.fillRect(0, 0, 480, 40, QColor(60, 64, 72));
    painter.fillRect(40, 90, 160, 50, QColor(0, 122, 255));
    painter.fillRect(260, 180, 180, 100, QColor(230, 90, 60));
    // The painter has to let go of the image before the capture is handed on.
    painter.end();
    // Half the image's size, so the scene has two pixels per logical unit, 480 over 240.
    capture.rect = Rect(0, 0, 240, 160);
    capture.screenSize = capture.rect.size;
    return capture;
}

// Everything except autoBalance keeps its default, so a changed FrameStyle default can show up in
// the golden pictures.
FrameStyle sceneStyle()
{
    FrameStyle style;
    style.autoBalance = false;
    return style;
}

Annotation mark(AnnotationKind kind, Rect frame, AnnotationColor color = AnnotationColor::red)
{
    Annotation m = Annotation::make(kind, frame, color);
    // An arrow runs from the frame's top left to its bottom right: Rect(0.5, 0.2, 0.3, 0.4) gives
    // the points (0.5, 0.2) and (0.8, 0.6).
    if (kind == AnnotationKind::arrow)
        m.points = std::vector<Point> { frame.origin, { frame.maxX(), frame.maxY() } };
    if (kind == AnnotationKind::text)
        m.text = QStringLiteral("Note");
    return m;
}

// A scene's place in its list decides its tile, so new scenes belong at the end, where they leave
// the other tiles in place. The set function runs on a model that already has its canvas; the
// capture function builds a fresh capture for each rendering.
struct Scene {
    const char* name;
    std::function<void(EditorModel&)> set;
    std::function<Capture()> capture = sceneCapture;
};

class ScreenshotCanvasGolden : public testing::Test {
protected:
    // Renders each scene with its own model and canvas, so nothing carries over from one tile to
    // the next, and copies the results row by row into one image.
    QImage sheet(const std::vector<Scene>& scenes, double ratio)
    {
        // Rounds up to whole rows: 8 scenes give 11 / 4 = 2 rows, and 12 give 15 / 4 = 3.
        const int rows = int(scenes.size() + columns - 1) / columns;
        QImage sheet(QSize(tile.width() * columns, tile.height() * rows) * ratio, QImage::Format_ARGB32_Premultiplied);
        // Tiles left over in an incomplete last row stay black.
        sheet.fill(Qt::black);
        for (size_t i = 0; i < scenes.size(); ++i) {
            EditorModel model(scenes[i].capture(), sceneStyle(), fixture.platform());
            // Declared after the model it refers to, so it is destroyed first.
            ScreenshotCanvas canvas(model);
            canvas.resize(tile);
            scenes[i].set(model);
            // Nothing in this loop runs an event loop, so the layers are brought up to date by
            // hand after the scene has changed the model.
            model.refreshCanvasLayers();
            QImage picture(tile * ratio, QImage::Format_ARGB32_Premultiplied);
            // Lets the canvas paint in its logical 300 by 220 while filling all the pixels of the
            // larger image.
            picture.setDevicePixelRatio(ratio);
            canvas.render(&picture);
            // Back to 1 so that the copy is pixel for pixel; at ratio 2 the tile would otherwise
            // be drawn at half its size.
            picture.setDevicePixelRatio(1);
            // Scene 5 at ratio 2 lands in column 1, row 1, at pixel (600, 440). The temporary
            // painter ends with the statement, which frees the sheet for the next tile.
            QPainter(&sheet).drawImage(QPoint(int(i % columns) * tile.width(), int(i / columns) * tile.height()) * ratio, picture);
        }
        return sheet;
    }
    test::WindowFixture fixture;
};

const std::vector<Scene>& layerScenes()
{
    static const std::vector<Scene> scenes {
        { "marks on both spaces", [](EditorModel& m) {
             Annotation onCanvas = mark(AnnotationKind::box, Rect(0.02, 0.05, 0.2, 0.2), AnnotationColor::green);
             onCanvas.onCanvas = true;
             Annotation highlight = mark(AnnotationKind::highlight, Rect(0.6, 0.8, 0.35, 0.12), AnnotationColor::yellow);
             highlight.onCanvas = true;
             // Marks with and without onCanvas are committed in one call, so a single tile covers
             // both kinds together.
             m.commitAnnotations({ mark(AnnotationKind::box, Rect(0.1, 0.3, 0.3, 0.2)), mark(AnnotationKind::arrow, Rect(0.5, 0.2, 0.3, 0.4)),
                 mark(AnnotationKind::highlight, Rect(0.55, 0.55, 0.35, 0.3), AnnotationColor::yellow), onCanvas, highlight });
         } },
        { "no shadow", [](EditorModel& m) {
             // setStyle replaces the whole style, so the current one is copied and a single field
             // changed.
             FrameStyle style = m.style();
             style.shadowOn = false;
             m.setStyle(style);
         } },
        { "background off", [](EditorModel& m) {
             FrameStyle style = m.style();
             style.backgroundOn = false;
             m.setStyle(style);
         } },
        { "shot ring", [](EditorModel& m) { m.setShotSelected(true); } },
        { "tilt", [](EditorModel& m) {
             Mockup3D mockup;
             mockup.on = true;
             m.setMockup(mockup);
         } },
        { "phone frame", [](EditorModel& m) {
             m.setDeviceKind(DeviceFrame::Kind::phone);
             m.setDeviceOn(true);
         },
            [] {
                Capture capture = sceneCapture();
                // 1179 by 2556 pixels over 393 by 852 logical units is three pixels per unit,
                // unlike the two of the other scenes.
                capture.image = QImage(1179, 2556, QImage::Format_ARGB32_Premultiplied);
                capture.image.fill(QColor(120, 180, 240));
                capture.rect = Rect(0, 0, 393, 852);
                capture.screenSize = capture.rect.size;
                return capture;
            } },
        { "dark title bar", [](EditorModel&) {}, [] {
             Capture capture = sceneCapture();
             capture.windowRelation = WindowRelation::partOfWindow(QStringLiteral("Files"));
             return capture;
         } },
        { "light title bar", [](EditorModel&) {}, [] {
             Capture capture = sceneCapture();
             // Repaints only the top strip, so this tile and the one before it differ in nothing
             // but the strip's colour.
             QPainter(&capture.image).fillRect(0, 0, 480, 40, QColor(250, 250, 250));
             capture.windowRelation = WindowRelation::partOfWindow(QStringLiteral("Files"));
             return capture;
         } },
    };
    return scenes;
}

const std::vector<Scene>& aidScenes()
{
    static const std::vector<Scene> scenes {
        { "hover and snap boxes", [](EditorModel& m) {
             const Annotation text = mark(AnnotationKind::text, Rect(0.6, 0.3, 0, 0));
             m.commitAnnotations({ text });
             m.setSnapMarkID(text.id);
             UIElementSnapshot element;
             // Surrounds the orange button of the scene, at (260, 180) and 180 by 100 pixels, with
             // a margin of 10 pixels on each side.
             element.frame = Rect(250.0 / 480, 170.0 / 320, 200.0 / 480, 120.0 / 320);
             m.setHovered(element);
         } },
        { "dashed box draft", [](EditorModel& m) {
             m.setTool(AnnotationKind::box);
             // A negative width and height describe a drag up and to the left: from (0.7, 0.7)
             // this covers 0.3 to 0.7 across and 0.4 to 0.7 down.
             m.setDraftRect(Rect(0.7, 0.7, -0.4, -0.3));
         } },
        { "circle draft", [](EditorModel& m) {
             m.setTool(AnnotationKind::circle);
             m.setDraftRect(Rect(0.2, 0.2, 0.5, 0.3));
         } },
        { "magnifier draft", [](EditorModel& m) {
             m.setTool(AnnotationKind::magnifier);
             m.setDraftRect(Rect(0.3, 0.2, 0.1, 0.4));
         } },
        { "pencil at zoom 2, large", [](EditorModel& m) {
             m.setZoom(2);
             m.setTool(AnnotationKind::pencil);
             m.setWeight(StrokeWeight::large);
             m.setDraftPoints({ { 0.4, 0.4 }, { 0.45, 0.5 }, { 0.55, 0.45 }, { 0.6, 0.55 } });
         } },
        { "curved arrow with head", [](EditorModel& m) {
             m.setTool(AnnotationKind::arrow);
             m.setCurvedArrows(true);
             // Only the two ends are given, without a point for the bend.
             m.setDraftPoints({ { 0.15, 0.6 }, { 0.85, 0.6 } });
         } },
        { "selected box at 30 degrees", [](EditorModel& m) {
             Annotation box = mark(AnnotationKind::box, Rect(0.3, 0.3, 0.4, 0.3));
             box.rotation = 30;
             m.commitAnnotations({ box });
             m.setSelectedID(box.id);
         } },
        { "selected callout magnifier", [](EditorModel& m) {
             // On the 480 by 320 shot the lens is 120 by 120 pixels and its source 48 by 48, so
             // both are square and the lens is 2.5 times as large.
             Annotation lens = mark(AnnotationKind::magnifier, Rect(0.6, 0.15, 0.25, 0.375), AnnotationColor::white);
             lens.loupe = LoupeStyle { .look = LoupeStyle::Look::classic };
             lens.source = Rect(0.2, 0.5, 0.1, 0.15);
             m.commitAnnotations({ lens });
             m.setSelectedID(lens.id);
         } },
        { "selected arrow and text", [](EditorModel& m) {
             const Annotation arrow = mark(AnnotationKind::arrow, Rect(0.1, 0.2, 0.4, 0.5));
             m.commitAnnotations({ arrow, mark(AnnotationKind::text, Rect(0.6, 0.3, 0, 0)) });
             m.setSelectedID(arrow.id);
         } },
        { "selected curved arrow", [](EditorModel& m) {
             Annotation arrow = mark(AnnotationKind::arrow, Rect(0.15, 0.3, 0.6, 0.4));
             // The third point follows the two ends that mark() set. Only arrows get points there,
             // so doing this to another kind could dereference an empty optional.
             arrow.points->push_back({ 0.3, 0.8 });
             m.commitAnnotations({ arrow });
             m.setSelectedID(arrow.id);
         } },
        { "empty text draft at zoom 1", [](EditorModel& m) {
             m.setZoom(1);
             m.setTextDraft(TextDraft { .point = { 0.2, 0.4 } });
         } },
        { "empty text draft at zoom 2", [](EditorModel& m) {
             m.setZoom(2);
             m.setTextDraft(TextDraft { .point = { 0.3, 0.45 } });
         } },
    };
    return scenes;
}

// Each ratio has its own golden file, with the ratio as a whole number in its name: 2.0 becomes
// "@2x". A fractional ratio would be cut down and share a name.
TEST_F(ScreenshotCanvasGolden, Layers)
{
    for (const double ratio : { 1.0, 2.0 })
        test::compareWithGolden(sheet(layerScenes(), ratio), QStringLiteral("editor-canvas-layers@%1x.png").arg(int(ratio)));
}

TEST_F(ScreenshotCanvasGolden, Aids)
{
    for (const double ratio : { 1.0, 2.0 })
        test::compareWithGolden(sheet(aidScenes(), ratio), QStringLiteral("editor-canvas-aids@%1x.png").arg(int(ratio)));
}

}
}
