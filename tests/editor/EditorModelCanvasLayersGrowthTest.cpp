// Picture layers put on the canvas are drawn on a pool thread while the canvas goes on showing the
// layers it had, then swapped in: the same pixels a whole build gives, for the marks there are
// when they arrive.
#include "render/ImageLayerStore.h"
#include "support/EditorFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace pixoranda::test {

namespace {

// A 1000 × 600 point shot at density 2, on the canvas.
CaptureSpec shot1000x600() { return { .pixels = { 2000, 1200 } }; }

// A picture layer on the canvas, its picture in the store the painter draws from.
Annotation canvasPicture(Rect frame, QRgb fill)
{
    Annotation layer = Annotation::make(AnnotationKind::image, frame, AnnotationColor::blue);
    layer.imageID = ImageLayerStore::shared().store(filledPicture(1600, 1000, fill));
    layer.imageStyle = ImageLayerStyle {};
    layer.onCanvas = true;
    return layer;
}

// Turns the event loop a pass at a time until the debounced refresh has handed the layers to the
// pool; false when it did not (the layers were made in the refresh itself).
bool growthStarts(EditorModel& model)
{
    const AnnotationRenderer::CanvasLayers before = model.canvasLayers();
    for (int i = 0; i < 5000; ++i) {
        QCoreApplication::processEvents();
        if (model.growsCanvasLayers())
            return true;
        if (!(model.canvasLayers() == before))
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Runs the pool and the event loop until no refresh is waiting and no layers are being drawn.
void finishCanvasLayers(EditorModel& model)
{
    for (int i = 0; i < 100; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        settle();
        if (!model.growsCanvasLayers())
            return;
    }
}

void expectWholeBuild(EditorModel& model, const char* what)
{
    ASSERT_TRUE(model.canvasLayersKey()) << what;
    EXPECT_EQ(model.canvasLayersKey()->marks, model.canvasMarks()) << what;
    const AnnotationRenderer::CanvasLayers shown = model.canvasLayers();
    EXPECT_EQ(shown, model.buildCanvasLayers()) << what;
}

class CanvasLayersGrowth : public testing::Test {
public:
    // The model with a box on the canvas, its layers built.
    std::unique_ptr<EditorModel> makeModel()
    {
        auto made = fixture.makeModel(shot1000x600(), withBackground(true));
        made->commitAnnotations({ onCanvas(box(Rect(0.1, 0.1, 0.1, 0.1))) });
        made->refreshCanvasLayers();
        return made;
    }
    void addPicture(EditorModel& model, Rect frame, QRgb fill)
    {
        std::vector<Annotation> marks = model.annotations();
        marks.push_back(canvasPicture(frame, fill));
        model.commitAnnotations(std::move(marks));
    }

    EditorFixture fixture;
};

}

TEST_F(CanvasLayersGrowth, PicturesPutOnTheCanvasAreDrawnOnThePoolAndShowAsAWholeBuild)
{
    const auto model = makeModel();
    for (const QRgb fill : { qRgb(220, 40, 40), qRgb(40, 220, 40), qRgb(40, 40, 220) }) {
        const AnnotationRenderer::CanvasLayers before = model->canvasLayers();
        const int builds = model->canvasLayerBuilds();
        addPicture(*model, Rect(0.2 + 0.1 * double(model->annotations().size()), 0.2, 0.4, 0.4), fill);
        ASSERT_TRUE(growthStarts(*model));
        EXPECT_EQ(model->canvasLayers(), before) << "the layers shown stay until the new ones are drawn";
        finishCanvasLayers(*model);
        EXPECT_FALSE(model->growsCanvasLayers());
        EXPECT_EQ(model->canvasLayerBuilds(), builds + 1);
        expectWholeBuild(*model, "after the picture");
    }
}

// Whatever happens while the pool draws, the layers shown in the end are those of the marks there
// are then: the drawing is swapped in, dropped, or taken at once by a refresh that must be done.
TEST_F(CanvasLayersGrowth, EditsWhilePicturesAreDrawnLeaveTheLayersOfTheLatestMarks)
{
    struct Case {
        const char* name;
        std::function<void(EditorModel&, CanvasLayersGrowth&)> edit;
        std::size_t marks; // once done
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a box put on the canvas",
                 [](EditorModel& m, CanvasLayersGrowth&) {
                     std::vector<Annotation> marks = m.annotations();
                     marks.push_back(onCanvas(box(Rect(0.6, 0.6, 0.1, 0.1))));
                     m.commitAnnotations(std::move(marks));
                 },
                 3 },
             { "the picture undone", [](EditorModel& m, CanvasLayersGrowth&) { m.undo(); }, 1 },
             { "a second picture on top",
                 [](EditorModel& m, CanvasLayersGrowth& t) { t.addPicture(m, Rect(0.5, 0.3, 0.3, 0.3), qRgb(40, 220, 40)); }, 3 },
             { "the canvas grown by a larger padding",
                 [](EditorModel& m, CanvasLayersGrowth&) {
                     FrameStyle style = m.style();
                     style.padding = FrameStyle::Padding::large;
                     m.setStyle(style);
                 },
                 2 },
             { "a refresh that must be done when it returns",
                 [](EditorModel& m, CanvasLayersGrowth&) {
                     m.refreshCanvasLayers();
                     EXPECT_FALSE(m.growsCanvasLayers());
                     expectWholeBuild(m, "at once");
                 },
                 2 },
         }) {
        const auto model = makeModel();
        addPicture(*model, Rect(0.2, 0.2, 0.4, 0.4), qRgb(220, 40, 40));
        ASSERT_TRUE(growthStarts(*model)) << c.name;
        c.edit(*model, *this);
        finishCanvasLayers(*model);
        EXPECT_FALSE(model->growsCanvasLayers()) << c.name;
        EXPECT_EQ(model->annotations().size(), c.marks) << c.name;
        expectWholeBuild(*model, c.name);
    }
}

TEST_F(CanvasLayersGrowth, PicturesChosenWithAddImageLandOnTheCanvasAsAWholeBuild)
{
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(filledPicture(1600, 1000, qRgb(200, 120, 40)).save(path, "PNG"));
    fixture.dialogs().chosenFiles = { path };
    // The painter draws from the shared store, so the model stores there.
    EditorModel model(makeCapture(shot1000x600()), withBackground(true),
        { fixture.preferences(), ImageLayerStore::shared(), fixture.clock(), fixture.pasteboard(), fixture.dialogs(),
            fixture.marks() });
    model.commitAnnotations({ onCanvas(box(Rect(0.1, 0.1, 0.1, 0.1))) });
    model.refreshCanvasLayers();
    const std::size_t entries = model.undoStack().size();
    model.addImage();
    finishPictureLoads();
    finishCanvasLayers(model);
    ASSERT_EQ(model.imageMarkCount(), 1);
    EXPECT_EQ(model.undoStack().size(), entries + 1) << "the picture is one undo step";
    expectWholeBuild(model, "the chosen picture");
    ASSERT_TRUE(model.canvasLayers().under);
    EXPECT_GT(qAlpha(model.canvasLayers().under->pixel(model.canvasLayers().under->rect().center())), 0) << "drawn";
}

TEST_F(CanvasLayersGrowth, LayersDrawnForAClosedEditorAreDropped)
{
    auto model = makeModel();
    addPicture(*model, Rect(0.2, 0.2, 0.4, 0.4), qRgb(220, 40, 40));
    ASSERT_TRUE(growthStarts(*model));
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    settle();
}

}
