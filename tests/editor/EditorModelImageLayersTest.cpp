/*
 * Checks the life of pictures placed as layers: adding, styling, framing in a device, replacing,
 * reordering and drawing them. A picture goes into an ImageLayerStore and its mark holds just the
 * id, so tests compare ids for identity and ask the store for pixels. Files are decoded away from
 * the GUI thread; finishPictureLoads() waits for that, and settle() lets work that was put off
 * during a drag or a text edit take place. Undo entries and beeps are counted throughout, because
 * a refused edit must leave no entry.
 */
#include "model/DeviceFrameNotices.h"
#include "render/ImageLayerStore.h"
#include "support/EditorFixture.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;
using Device = DeviceFrame::Kind;

// A 1000 × 600 point shot at density 2.
CaptureSpec shot1000x600() { return { .pixels = { 2000, 1200 } }; }

// Frames come out of divisions such as 200 / 600, so they are compared with a small tolerance
// instead of exactly.
void expectFrame(const Rect& actual, const Rect& expected, const char* what)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

// The id is fresh and no picture is stored under it. That is enough for tests about counting,
// order or style values, but an edit that must measure the picture finds nothing.
Annotation imageMark(Rect frame = Rect(0.1, 0.1, 0.2, 0.2))
{
    Annotation mark = Annotation::make(K::image, frame, AnnotationColor::blue);
    mark.imageID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return mark;
}

// The background is off in the shared model, so new layers land on the shot, whose 1000 × 600
// points the expected heights below are worked out from. The fixture stands before the model,
// which is made from it and must be destroyed first.
class ImageLayers : public testing::Test {
protected:
    // A layer of the picture, selected.
    Annotation addLayer(const QImage& image)
    {
        const std::optional<Annotation> layer = model->addImageLayer(image);
        EXPECT_TRUE(layer);
        // A failed add is reported, and the test then goes on with a blank mark instead of reading
        // an empty optional.
        return layer.value_or(Annotation {});
    }
    QString writePicture(const char* name, const QImage& image)
    {
        const QString path = files.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // A one-page PDF of `points`, filled.
    QString writePdf(const char* name, QSizeF points)
    {
        const QString path = files.filePath(QLatin1String(name));
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(points, QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        // At 72 dots per inch one unit of the painter is one point, so the rectangle of the page's
        // size covers the page exactly. Margins of zero put its origin in the page's corner.
        writer.setResolution(72);
        // Declared after the writer and so destroyed before it, which ends the painting and
        // completes the file by the time the caller gets the path.
        QPainter painter(&writer);
        painter.fillRect(QRectF(QPointF(), points), QColor(200, 40, 40));
        return path;
    }

    EditorFixture fixture;
    QTemporaryDir files;
    std::unique_ptr<EditorModel> model = fixture.makeModel(shot1000x600(), withBackground(false));
};

}

// The size in points is half the pixel size, then scaled down evenly to fit 40 % of the space. A
// picture of 2000 × 1000 halves to 1000 × 500 and shrinks to 400 × 200 to fit the width limit of
// 400. One of 400 × 2400 halves to 200 × 1200 and shrinks by 0.2 to meet the height limit of 240,
// giving 40 × 240. The small one stays at 100 × 50.
TEST_F(ImageLayers, ANewLayerIsHalfThePictureAtMostFortyPercentOfItsSpaceAndSelected)
{
    struct Case {
        const char* name;
        QSize pixels;
        bool backgroundOn;
        std::optional<Point> point;
        Size points; // the expected size
        Point centre;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a wide picture is held to 40 % of the width", { 2000, 1000 }, false, std::nullopt, { 400, 200 }, { 0.5, 0.5 } },
             { "a small one is never enlarged", { 200, 100 }, false, std::nullopt, { 100, 50 }, { 0.5, 0.5 } },
             { "a tall one to 40 % of the height", { 400, 2400 }, false, Point { 0.2, 0.7 }, { 40, 240 }, { 0.2, 0.7 } },
             { "with the background on, on the canvas", { 200, 100 }, true, std::nullopt, { 100, 50 }, { 0.5, 0.5 } },
         }) {
        EditorFixture own;
        auto model = own.makeModel(shot1000x600(), withBackground(c.backgroundOn));
        // A mark is there beforehand, so that the new layer has something to come after and the
        // undo stack shows one entry for each step, two in all.
        model->commitAnnotations({ box(Rect(0.1, 0.1, 0.1, 0.1)) });
        const std::optional<Annotation> layer = model->addImageLayer(filledPicture(c.pixels.width(), c.pixels.height()), c.point);
        ASSERT_TRUE(layer) << c.name;
        // Frames are fractions of the space the mark lives in. The canvas is not the size of the
        // shot, so the same points give other fractions there.
        const Size space = model->spaceSize(c.backgroundOn ? MarkSpace::canvas : MarkSpace::shot);
        const Size unit { c.points.width / space.width, c.points.height / space.height };
        expectFrame(layer->frame, Rect(c.centre.x - unit.width / 2, c.centre.y - unit.height / 2, unit.width, unit.height), c.name);
        EXPECT_EQ(layer->isOnCanvas(), c.backgroundOn) << c.name;
        EXPECT_EQ(layer->onCanvas.has_value(), c.backgroundOn) << c.name << ": absent on the shot";
        EXPECT_EQ(model->annotations().back(), *layer) << c.name << ": the last mark";
        EXPECT_EQ(model->selectedID(), layer->id) << c.name;
        EXPECT_EQ(model->activeSpace(), c.backgroundOn ? MarkSpace::canvas : MarkSpace::shot) << c.name;
        EXPECT_EQ(model->undoStack().size(), 2u) << c.name << ": one entry";
        EXPECT_EQ(layer->imageStyle, ImageLayerStyle {}) << c.name << ": the default style written out";
        EXPECT_EQ(layer->color, AnnotationColor::blue) << c.name;
        ASSERT_TRUE(layer->imageID) << c.name;
        EXPECT_EQ(own.imageLayers().image(*layer->imageID)->size(), c.pixels) << c.name;
    }
    // The exact figures of the wide picture.
    const Annotation wide = addLayer(filledPicture(2000, 1000));
    // 400 of 1000 points is 0.4 and 200 of 600 is 1/3. Centred on 0.5, the origin is 0.5 − 0.2 =
    // 0.3 and 0.5 − 1/6 = 1/3.
    expectFrame(wide.frame, Rect(0.3, 1.0 / 3, 0.4, 1.0 / 3), "2000 × 1000 on 1000 × 600");
}

// Nineteen image marks leave room for one more, so the first add succeeds and the next is refused
// with a beep and no undo entry.
TEST_F(ImageLayers, TwentyLayersOrAnEmptyPictureOnlyBeep)
{
    std::vector<Annotation> marks;
    for (int i = 0; i < 19; ++i)
        marks.push_back(imageMark());
    for (int i = 0; i < 5; ++i)
        marks.push_back(box(Rect(0.1, 0.1, 0.1, 0.1)));
    model->commitAnnotations(marks);
    EXPECT_TRUE(model->addImageLayer(filledPicture(10, 10))) << "boxes do not count";
    EXPECT_EQ(model->imageMarkCount(), 20);
    const std::size_t entries = model->undoStack().size();
    EXPECT_FALSE(model->addImageLayer(filledPicture(10, 10)));
    EXPECT_EQ(fixture.dialogs().beeps, 1);
    EXPECT_EQ(model->undoStack().size(), entries);

    auto empty = fixture.makeModel(shot1000x600());
    EXPECT_FALSE(empty->addImageLayer(QImage()));
    // The second model reports to the same dialogs, so the beep counted before is included.
    EXPECT_EQ(fixture.dialogs().beeps, 2);
    EXPECT_TRUE(empty->annotations().empty());
}

TEST_F(ImageLayers, AWindowsTwentyLayersKeepTheirPicturesInMemory)
{
    // Twenty 2000 × 2000 pictures (320 MB): were any dropped from memory, every edit would read
    // its file again on the GUI thread to draw it.
    std::vector<QString> ids;
    for (int i = 0; i < EditorModel::imageLayerLimit; ++i)
        ids.push_back(*addLayer(filledPicture(2000, 2000, qRgb(10 * i, 80, 160))).imageID);
    // Waits for the files to be written before the folder goes; a late write could otherwise bring
    // one back. With the folder removed, a picture can come from memory only.
    fixture.imageLayers().finishWrites();
    ASSERT_TRUE(QDir(fixture.imageLayers().folder()).removeRecursively());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(fixture.imageLayers().image(ids[i])) << i;
}

// The draft becomes a mark before the layer is added, so the text is first in the list and the
// layer ends up on top and selected.
TEST_F(ImageLayers, AnOpenTextDraftIsCommittedFirst)
{
    model->setTextDraft(TextDraft { .point = { 0.1, 0.1 }, .text = QStringLiteral("Note") });
    const Annotation layer = addLayer(filledPicture(100, 100));
    ASSERT_EQ(model->annotations().size(), 2u);
    EXPECT_EQ(model->annotations()[0].kind, K::text);
    EXPECT_FALSE(model->textDraft());
    EXPECT_EQ(model->selectedID(), layer.id);
}

TEST_F(ImageLayers, FilesStepFromThePointAndUnreadableOnesAreSkippedSilently)
{
    const QStringList chosen { writePicture("a.png", filledPicture(100, 100)), files.filePath(QStringLiteral("missing.png")),
        writePicture("c.png", filledPicture(100, 100)) };
    const Point p { 0.3, 0.4 };
    // Loaded off the GUI thread like every picture; told at the end whether one was added.
    const auto added = [&](const QStringList& files, std::optional<Point> at = std::nullopt) {
        std::optional<bool> result;
        // The result starts empty so that a completion that never arrives is told apart from one
        // that reports nothing added. It is read after finishPictureLoads(), since the call itself
        // returns before any file is decoded.
        model->addImageLayers(files, at, std::nullopt, [&](bool any, bool) { result = any; });
        finishPictureLoads();
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    };
    ASSERT_TRUE(added(chosen, p));
    ASSERT_EQ(model->annotations().size(), 2u);
    const Point first = model->annotations()[0].frame.center();
    const Point second = model->annotations()[1].frame.center();
    EXPECT_NEAR(first.x, 0.3, 1e-9);
    EXPECT_NEAR(first.y, 0.4, 1e-9);
    // Each place in the list moves the centre by 0.03, readable or not. The third file therefore
    // lies 2 × 0.03 from the first; counting only the readable ones would give 0.33.
    EXPECT_NEAR(second.x, 0.36, 1e-9) << "the unreadable file used up its step";
    EXPECT_NEAR(second.y, 0.46, 1e-9);
    EXPECT_EQ(model->selectedID(), model->annotations()[1].id);

    // Without a point there is no stepping: both pictures are centred.
    ASSERT_TRUE(added(chosen));
    EXPECT_EQ(model->annotations()[2].frame.center(), Point(0.5, 0.5));
    EXPECT_EQ(model->annotations()[3].frame.center(), Point(0.5, 0.5));

    EXPECT_FALSE(added({ chosen[1], QString() }));
    EXPECT_EQ(fixture.dialogs().beeps, 0);
    EXPECT_EQ(model->annotations().size(), 4u);
}

// The radius is held between 0 and 200 and the opacity between 0.1 and 1. The field that is not
// edited keeps its default, 8 for the radius and 1 for the opacity.
TEST_F(ImageLayers, StyleValuesAreKeptInRangeWhicheverFieldIsEdited)
{
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> edit;
        double radius;
        double opacity;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "radius 250", [](EditorModel& m) { m.setLayerCornerRadius(250); }, 200, 1 },
             { "radius −5", [](EditorModel& m) { m.setLayerCornerRadius(-5); }, 0, 1 },
             { "opacity 0", [](EditorModel& m) { m.setLayerOpacity(0); }, 8, 0.1 },
             { "opacity 1.5", [](EditorModel& m) { m.setLayerOpacity(1.5); }, 8, 1 },
         }) {
        const Annotation layer = addLayer(filledPicture(100, 100));
        c.edit(*model);
        const ImageLayerStyle style = *model->selectedImageLayer()->imageStyle;
        EXPECT_EQ(style.cornerRadius, c.radius) << c.name;
        EXPECT_EQ(style.opacity, c.opacity) << c.name;
        fixture.clock().advance(std::chrono::seconds(1));
    }

    // A stored opacity out of range comes into range with a radius edit.
    Annotation stored = imageMark();
    // An edit brings the whole style into range, not just the field it sets, so the stored 3
    // becomes 1 although only the radius is changed.
    stored.imageStyle = ImageLayerStyle { .opacity = 3 };
    model->commitAnnotations({ stored });
    model->setSelectedID(stored.id);
    model->setLayerCornerRadius(12);
    EXPECT_EQ(model->selectedImageLayer()->imageStyle, (ImageLayerStyle { .cornerRadius = 12, .opacity = 1 }));
}

TEST_F(ImageLayers, ASliderDragIsOneEntryAndAnEqualValueNone)
{
    addLayer(filledPicture(100, 100));
    const std::size_t before = model->undoStack().size();
    // Six values from 0.9 down to 0.4, 200 ms apart, are joined into one undo entry. The bound of
    // 0.35 lies between two steps, so rounding in the repeated subtraction cannot add or drop a
    // pass.
    for (double opacity = 0.9; opacity > 0.35; opacity -= 0.1) {
        model->setLayerOpacity(opacity);
        fixture.clock().advance(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(model->undoStack().size(), before + 1);
    EXPECT_NEAR(model->selectedImageLayer()->imageStyle->opacity, 0.4, 1e-9);
    model->undo();
    EXPECT_EQ(model->selectedImageLayer()->imageStyle->opacity, 1);

    // After a pause of one second the next edit is no longer joined to the drag, so an entry of
    // its own would show in the count.
    fixture.clock().advance(std::chrono::seconds(1));
    const std::size_t settled = model->undoStack().size();
    model->setLayerShadow(true); // as it already is
    model->setLayerCornerRadius(8);
    EXPECT_EQ(model->undoStack().size(), settled);
    model->setLayerBorder(true);
    EXPECT_EQ(model->undoStack().size(), settled + 1);
    EXPECT_TRUE(model->selectedImageLayer()->imageStyle->border);

    // A layer without a style gets the whole style written, even for a value it already draws with.
    Annotation styleless = imageMark();
    model->commitAnnotations({ styleless });
    model->setSelectedID(styleless.id);
    fixture.clock().advance(std::chrono::seconds(1));
    model->setLayerShadow(true);
    EXPECT_EQ(model->selectedImageLayer()->imageStyle, ImageLayerStyle {});

    // Nothing happens without a selected image layer.
    const Annotation other = box(Rect(0.5, 0.5, 0.1, 0.1));
    model->commitAnnotations({ other });
    model->setSelectedID(other.id);
    // The snapshot is taken with a box selected; the opacity setter must leave the marks equal to
    // it.
    const std::vector<Annotation> marks = model->annotations();
    model->setLayerOpacity(0.5);
    EXPECT_EQ(model->annotations(), marks);
}

// A device changes the proportions of what is drawn, so the layer is refitted: left edge, width
// and vertical centre stay and the height follows the framed picture. A device that does not suit
// the picture changes neither the layer nor the undo stack and explains itself in a notice.
TEST_F(ImageLayers, ADeviceOfItsOwnFitsThePictureOrSaysWhyNot)
{
    const Annotation landscape = addLayer(filledPicture(1600, 1000));
    const std::size_t entries = model->undoStack().size();
    model->setLayerDevice(Device::phone);
    EXPECT_EQ(model->notice(), QString::fromUtf8(deviceMismatchSentence(Device::phone)));
    EXPECT_EQ(model->selectedImageLayer(), landscape);
    EXPECT_EQ(model->undoStack().size(), entries);

    const QImage phoneShot = filledPicture(1170, 2532);
    const Annotation phone = addLayer(phoneShot);
    model->setLayerDevice(Device::phone);
    const Annotation framed = *model->selectedImageLayer();
    EXPECT_EQ(framed.imageStyle->device, Device::phone);
    EXPECT_EQ(framed.frame.minX(), phone.frame.minX());
    EXPECT_EQ(framed.frame.width(), phone.frame.width());
    EXPECT_NEAR(framed.frame.midY(), phone.frame.midY(), 1e-12);
    const Size canvas = forImageLayer(Device::phone, DeviceFrame::StatusBarMode::automatic, phoneShot)
                            .layout({ 1170, 2532 })
                            .canvas;
    // The width in points is 1000 × the fraction. Multiplied by the canvas's height over its width
    // it gives the height in points, and dividing by 600 turns that back into a fraction of the
    // shot.
    EXPECT_NEAR(framed.frame.height(), 1000 * phone.frame.width() * canvas.height / canvas.width / 600, 1e-12);
    EXPECT_NE(framed.frame.height(), phone.frame.height());

    // The same device again does nothing; off goes back to the picture's own shape.
    const std::size_t framedEntries = model->undoStack().size();
    model->setLayerDevice(Device::phone);
    EXPECT_EQ(model->undoStack().size(), framedEntries);
    model->setLayerDeviceOn(false);
    EXPECT_FALSE(model->selectedImageLayer()->imageStyle->device);
    EXPECT_NEAR(model->selectedImageLayer()->frame.height(), phone.frame.height(), 1e-12);

    // On picks what suits the picture: the screenshot's own laptop choice does not.
    model->setLayerDeviceOn(true);
    EXPECT_EQ(model->selectedImageLayer()->imageStyle->device, Device::phone);

    // A square picture suits neither device, so switching one on leaves the layer unframed and
    // gives the general notice.
    addLayer(filledPicture(1000, 1000));
    model->setLayerDeviceOn(true);
    EXPECT_EQ(model->notice(), EditorModel::noDeviceFitsNotice);
    EXPECT_FALSE(model->selectedImageLayer()->imageStyle->device);
}

TEST_F(ImageLayers, TheStatusBarModeChangesOnlyWhenItDiffers)
{
    Annotation styleless = imageMark();
    // Stored for real, because the refit below needs the picture's pixel size.
    styleless.imageID = fixture.imageLayers().store(filledPicture(1170, 2532));
    model->commitAnnotations({ styleless });
    model->setSelectedID(styleless.id);
    const std::size_t entries = model->undoStack().size();
    model->setLayerStatusBar(DeviceFrame::StatusBarMode::automatic);
    EXPECT_EQ(model->undoStack().size(), entries) << "no style counts as auto";
    model->setLayerStatusBar(DeviceFrame::StatusBarMode::on);
    EXPECT_EQ(model->selectedImageLayer()->imageStyle, (ImageLayerStyle { .statusBar = DeviceFrame::StatusBarMode::on }));
    // Refitted to the picture's own shape, as every device or status-bar change is.
    const Rect frame = model->selectedImageLayer()->frame;
    EXPECT_EQ(frame.width(), styleless.frame.width());
    // The width of 0.2 is 200 points; at 2532 / 1170 that makes about 432.8 points of height, or
    // 0.721 of the shot. The mark was committed with a height of 0.2, so the change shows that it
    // was refitted.
    EXPECT_NEAR(frame.height(), 1000 * 0.2 * 2532 / 1170 / 600, 1e-12);
    EXPECT_NEAR(frame.midY(), styleless.frame.midY(), 1e-12);

    // A picture the store has lost cannot be restyled.
    Annotation lost = imageMark();
    model->commitAnnotations({ lost });
    model->setSelectedID(lost.id);
    model->setLayerStatusBar(DeviceFrame::StatusBarMode::off);
    model->setLayerDevice(Device::laptop);
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { lost });
}

// The layer keeps its id, width, centre and place in the list; picture id and height change. The
// device is tested against the new picture and dropped when it no longer suits, in the same undo
// step.
TEST_F(ImageLayers, AReplacedPictureKeepsItsDeviceOnlyWhenItStillFits)
{
    struct Case {
        const char* name;
        QSize replacement;
        std::optional<Device> device;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a landscape picture loses the phone", { 1600, 1000 }, std::nullopt },
             { "another phone picture keeps it", { 1080, 2340 }, Device::phone },
         }) {
        addLayer(filledPicture(1170, 2532));
        model->setLayerDevice(Device::phone);
        const Annotation before = *model->selectedImageLayer();
        const std::size_t entries = model->undoStack().size();
        const QImage replacement = filledPicture(c.replacement.width(), c.replacement.height(), qRgb(200, 20, 20));
        model->replaceSelectedImage(replacement);
        const Annotation after = *model->selectedImageLayer();
        EXPECT_EQ(after.id, before.id) << c.name;
        EXPECT_NE(after.imageID, before.imageID) << c.name << ": a new picture id";
        // The entry made before the replacement still refers to the old id, so undoing depends on
        // that picture being there.
        EXPECT_TRUE(fixture.imageLayers().image(*before.imageID)) << c.name << ": the old picture stays";
        EXPECT_EQ(after.imageStyle->device, c.device) << c.name;
        EXPECT_EQ(after.frame.width(), before.frame.width()) << c.name;
        EXPECT_NEAR(after.frame.midX(), before.frame.midX(), 1e-12) << c.name;
        EXPECT_NEAR(after.frame.midY(), before.frame.midY(), 1e-12) << c.name;
        // The shape to fit is the device's canvas around the new picture if the device was kept,
        // and otherwise the picture's own pixels.
        const Size framed = c.device ? forImageLayer(*c.device, DeviceFrame::StatusBarMode::automatic, replacement)
                                           .layout({ double(replacement.width()), double(replacement.height()) })
                                           .canvas
                                     : Size { double(replacement.width()), double(replacement.height()) };
        EXPECT_NEAR(after.frame.height(), 1000 * after.frame.width() * framed.height / framed.width / 600, 1e-12) << c.name;
        EXPECT_EQ(model->undoStack().size(), entries + 1) << c.name;
        EXPECT_EQ(model->annotations().back().id, after.id) << c.name << ": same place in the list";
    }
}

// An unreadable file and a chooser closed with no file both leave the layer as it was, without a
// beep.
TEST_F(ImageLayers, TheReplacementChooserTakesOneReadableFile)
{
    const Annotation layer = addLayer(filledPicture(100, 100));
    fixture.dialogs().chosenFiles = { files.filePath(QStringLiteral("missing.png")) };
    model->chooseReplacementImage();
    finishPictureLoads();
    EXPECT_EQ(model->selectedImageLayer(), layer);
    fixture.dialogs().chosenFiles = {};
    model->chooseReplacementImage();
    finishPictureLoads();
    EXPECT_EQ(model->selectedImageLayer(), layer);
    ASSERT_EQ(fixture.dialogs().choosers.size(), 2u);
    EXPECT_FALSE(fixture.dialogs().choosers[0].several);
    EXPECT_EQ(fixture.dialogs().beeps, 0);

    fixture.dialogs().chosenFiles = { writePicture("wide.png", filledPicture(400, 100)) };
    model->chooseReplacementImage();
    finishPictureLoads();
    const Annotation replaced = *model->selectedImageLayer();
    EXPECT_NE(replaced.imageID, layer.imageID);
    EXPECT_EQ(fixture.imageLayers().image(*replaced.imageID)->size(), QSize(400, 100));
}

// Of four files one is missing, which leaves three layers and three undo entries. They keep the
// order in which they were chosen, even though a PDF and the PNG files may take different times to
// decode, so the PDF page is found at index 1.
TEST_F(ImageLayers, ChosenPicturesAndPdfPagesAreDecodedOffTheGuiThreadEachAnUndoStep)
{
    fixture.dialogs().chosenFiles = { writePicture("a.png", filledPicture(100, 100)), files.filePath(QStringLiteral("missing.png")),
        writePdf("page.pdf", QSizeF(300, 150)), writePicture("d.png", filledPicture(60, 120)) };
    const std::size_t entries = model->undoStack().size();
    model->addImage();
    EXPECT_EQ(model->imageMarkCount(), 0) << "the GUI thread does not wait for the decoders";
    finishPictureLoads();
    ASSERT_EQ(model->imageMarkCount(), 3);
    EXPECT_EQ(model->undoStack().size(), entries + 3);
    EXPECT_EQ(model->selectedID(), model->annotations().back().id);
    EXPECT_EQ(fixture.dialogs().beeps, 0);
    EXPECT_EQ(fixture.imageLayers().image(*model->annotations()[1].imageID)->size(), QSize(300, 150)) << "the page at a pixel per point";
    // addImage() passes no point, so all three are centred on top of each other.
    for (const Annotation& layer : model->annotations())
        EXPECT_EQ(layer.frame.center(), Point(0.5, 0.5));

    const Annotation page = model->annotations()[1];
    model->setSelectedID(page.id);
    fixture.dialogs().chosenFiles = { writePdf("wide.pdf", QSizeF(400, 100)) };
    model->chooseReplacementImage();
    EXPECT_EQ(model->selectedImageLayer(), page) << "replaced once decoded, not before";
    finishPictureLoads();
    EXPECT_EQ(fixture.imageLayers().image(*model->selectedImageLayer()->imageID)->size(), QSize(400, 100));
    EXPECT_EQ(model->undoStack().size(), entries + 4);
}

// A picture that finishes loading while another mark is dragged waits until the mark is let go:
// the drag goes on to its end as one undo step, then the picture lands. A replacement that loads
// while a text is typed waits in the same way, until the text is finished.
TEST_F(ImageLayers, APictureThatLoadsDuringADragLandsWhenTheMarkIsLetGo)
{
    // The moved box is first in the list and the layer second; the checks below rely on these
    // positions.
    const Annotation moved = Annotation::make(K::box, Rect(0.1, 0.1, 0.2, 0.2), AnnotationColor::red);
    const Annotation layer = addLayer(filledPicture(100, 100));
    model->commitAnnotations({ moved, layer });
    // The two ways to load differ in how they start and in how their arrival shows: one more image
    // mark, or another picture id on the same layer.
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<bool()> landed;
    };
    const QString wide = writePicture("wide.png", filledPicture(400, 100));
    const std::optional<QString> layerPicture = layer.imageID;
    for (const Case& c : std::initializer_list<Case> {
             { "Add Image",
                 [&] {
                     fixture.dialogs().chosenFiles = { wide };
                     model->addImage();
                 },
                 [&] { return model->imageMarkCount() == 2; } },
             { "Replace Image",
                 [&] {
                     model->setSelectedID(layer.id);
                     fixture.dialogs().chosenFiles = { wide };
                     model->chooseReplacementImage();
                 },
                 [&] {
                     const auto found = std::ranges::find(model->annotations(), layer.id, &Annotation::id);
                     return found != model->annotations().end() && found->imageID != layerPicture;
                 } },
         }) {
        // Puts the marks back to the starting state, since the case before has moved the box and
        // changed the layers. The entries are counted afterwards, so this commit is not among
        // them.
        model->commitAnnotations({ moved, layer });
        const std::size_t entries = model->undoStack().size();
        c.start();
        model->setSelectedID(moved.id);
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, Point { 0.2, 0.2 })) << c.name;
        // The drag is stopped halfway and the load completed at this point, which is the moment
        // when a landing picture would disturb it.
        model->continueDrag(Size { 0.1, 0 });
        finishPictureLoads();
        EXPECT_FALSE(c.landed()) << c.name << ": not in the middle of the drag";
        // The size is the distance from where the drag began, not from the last call: 0.1 and then
        // 0.3 move the left edge from 0.1 to 0.4, not to 0.5.
        model->continueDrag(Size { 0.3, 0 });
        model->endDrag();
        EXPECT_NEAR(model->annotations().front().frame.minX(), 0.4, 1e-9) << c.name << ": the drag went all the way";
        // The waiting picture is not placed inside endDrag() as far as the test assumes; settle()
        // gives it the chance to land before the check.
        settle();
        EXPECT_TRUE(c.landed()) << c.name << ": once the mark was let go";
        EXPECT_EQ(model->undoStack().size(), entries + 2) << c.name << ": the drag, then the picture";
        EXPECT_EQ(fixture.dialogs().beeps, 0) << c.name;
    }

    model->commitAnnotations({ moved, layer });
    model->setSelectedID(layer.id);
    fixture.dialogs().chosenFiles = { wide };
    model->chooseReplacementImage();
    // Opened after the file was chosen but before its load is completed, so the picture arrives
    // while the draft is open.
    model->setTextDraft(TextDraft { .point = { 0.6, 0.6 }, .text = QStringLiteral("Typed") });
    finishPictureLoads();
    settle();
    ASSERT_TRUE(model->textDraft()) << "the text being typed stays open";
    EXPECT_EQ(model->textDraft()->text, QStringLiteral("Typed"));
    EXPECT_EQ(model->annotations()[1].imageID, layerPicture) << "the replacement waits for it";
    model->commitTextDraft(true);
    settle();
    ASSERT_EQ(model->annotations().size(), 3u);
    EXPECT_EQ(model->annotations().back().text, QStringLiteral("Typed"));
    EXPECT_NE(model->annotations()[1].imageID, layerPicture);
}

// Eighteen marks leave room for two of the six files. The four left over cause a single beep, not
// one each.
TEST_F(ImageLayers, PicturesBeyondTheLayerLimitAreNotDecodedAndBeepOnce)
{
    std::vector<Annotation> marks;
    for (int i = 0; i < 18; ++i)
        marks.push_back(imageMark());
    model->commitAnnotations(marks);
    QStringList chosen;
    for (int i = 0; i < 6; ++i)
        chosen.push_back(writePicture(qPrintable(QStringLiteral("p%1.png").arg(i)), filledPicture(50, 50)));
    fixture.dialogs().chosenFiles = chosen;
    model->addImage();
    finishPictureLoads();
    EXPECT_EQ(model->imageMarkCount(), 20);
    EXPECT_EQ(fixture.dialogs().beeps, 1);

    // With the limit reached before the start nothing is added, and the count of beeps goes from 1
    // to 2.
    model->addImage();
    finishPictureLoads();
    EXPECT_EQ(model->imageMarkCount(), 20);
    EXPECT_EQ(fixture.dialogs().beeps, 2) << "no room at all: one beep still";
}

// Pictures dropped while a mark is dragged: the run holds one decoded picture until the mark is
// let go, then reads only as many as there is room for, and the limit beeps once.
TEST_F(ImageLayers, PicturesDroppedDuringADragStopAtTheLayerLimit)
{
    const Annotation moved = box(Rect(0.1, 0.1, 0.2, 0.2));
    model->commitAnnotations({ moved });
    // Atomic because the loader counts on a decoding thread while the test reads on this one, and
    // shared because the loader keeps its own copy of the pointer.
    const auto decodes = std::make_shared<std::atomic<int>>(0);
    // Replaces the reading of files, so the paths below need not exist and each call stands for
    // one decoded picture.
    model->layerPictureLoader = [decodes](const LayerPictureSource&) {
        ++*decodes;
        return std::optional(filledPicture(40, 40));
    };
    QStringList dropped;
    for (int i = 0; i < EditorModel::imageLayerLimit + 10; ++i)
        dropped.push_back(files.filePath(QStringLiteral("p%1.png").arg(i)));
    model->setSelectedID(moved.id);
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, Point { 0.2, 0.2 }));
    model->continueDrag(Size { 0.1, 0 });
    model->addImageLayers(dropped);
    // Lets the run get as far as it can during the drag. It must stop after one picture, or thirty
    // decoded ones could pile up while the mark is held.
    finishPictureLoads();
    EXPECT_EQ(*decodes, 1) << "one picture waits for the mark to be let go";
    EXPECT_EQ(model->imageMarkCount(), 0);

    model->endDrag();
    // Two steps are needed: settle() lets the waiting picture land, which resumes the run, and
    // finishPictureLoads() then waits for the remaining ones.
    settle();
    finishPictureLoads();
    EXPECT_EQ(model->imageMarkCount(), EditorModel::imageLayerLimit);
    EXPECT_EQ(*decodes, EditorModel::imageLayerLimit) << "as many as there was room for";
    EXPECT_EQ(fixture.dialogs().beeps, 1);
}

// The target is fixed when the file is chosen, not when it has loaded. Selecting another layer in
// between neither redirects the picture nor loses that selection, and removing the target drops
// the picture without an undo entry.
TEST_F(ImageLayers, AReplacementGoesToTheLayerItWasChosenForWhileItExists)
{
    const Annotation a = addLayer(filledPicture(100, 100));
    const Annotation b = addLayer(filledPicture(100, 100));
    fixture.dialogs().chosenFiles = { writePicture("wide.png", filledPicture(400, 100)) };

    model->setSelectedID(a.id);
    model->chooseReplacementImage();
    model->setSelectedID(b.id);
    finishPictureLoads();
    EXPECT_NE(model->annotations()[0].imageID, a.imageID) << "the layer chosen for";
    EXPECT_EQ(model->annotations()[1], b);
    EXPECT_EQ(model->selectedID(), b.id);

    const std::size_t entries = model->undoStack().size();
    // Layer b is still selected here, so it is the target that is removed while its picture loads.
    model->chooseReplacementImage();
    model->removeMark(b.id);
    finishPictureLoads();
    EXPECT_EQ(model->undoStack().size(), entries + 1) << "only the removal";
    EXPECT_EQ(model->imageMarkCount(), 1);
}

TEST_F(ImageLayers, PicturesThatLoadAfterTheirEditorClosedAreDropped)
{
    fixture.dialogs().chosenFiles = { writePicture("large.png", filledPicture(6000, 3000)) };
    // Gives chooseReplacementImage() a selected layer to work on. Its bytes are in the store
    // before the starting figure is taken, so they do not disturb the comparison.
    addLayer(filledPicture(10, 10));
    const qsizetype kept = fixture.imageLayers().pictureBytes();
    model->addImage();
    model->chooseReplacementImage();
    // Both loads have been started but not waited for. They finish in the next line with no model
    // left to receive them, so neither may touch it or store a picture.
    model.reset();
    finishPictureLoads();
    EXPECT_EQ(fixture.imageLayers().pictureBytes(), kept) << "nothing stored for a window that is gone";
}

// A step of 1 swaps the layer with the next image layer in the list and −1 with the previous one.
// Other marks are passed over and keep their place: {a, frame, b} becomes {b, frame, a}, with the
// box still in the middle.
TEST_F(ImageLayers, ALayerStepsAmongTheImageLayersOnly)
{
    const Annotation a = imageMark(), b = imageMark(), frame = box(Rect(0.4, 0.4, 0.1, 0.1));
    model->commitAnnotations({ a, frame, b });
    model->setSelectedID(a.id);
    EXPECT_FALSE(model->canMoveSelectedLayer(-1));
    EXPECT_TRUE(model->canMoveSelectedLayer(1));
    model->moveSelectedLayer(-1);
    // The single entry is the commit at the top. A step beyond the end of the image layers adds
    // none.
    EXPECT_EQ(model->undoStack().size(), 1u) << "refused";
    model->moveSelectedLayer(1);
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { b, frame, a }));
    EXPECT_EQ(model->selectedID(), a.id);
    EXPECT_FALSE(model->canMoveSelectedLayer(1));
    EXPECT_TRUE(model->canMoveSelectedLayer(-1));
    model->moveSelectedLayer(1);
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { b, frame, a }));
    EXPECT_EQ(model->undoStack().size(), 2u);

    // A selected mark that is not an image cannot be stepped in either direction, and neither can
    // an empty selection.
    model->setSelectedID(frame.id);
    EXPECT_FALSE(model->canMoveSelectedLayer(1));
    EXPECT_FALSE(model->canMoveSelectedLayer(-1));
    model->setSelectedID(std::nullopt);
    EXPECT_FALSE(model->canMoveSelectedLayer(-1));
}

// Adding one picture at a time must give the same layers as drawing all marks afresh. After each
// picture the refreshed layers are compared with buildCanvasLayers(), so a mistake carried over
// from an earlier round shows up as soon as it arises.
TEST_F(ImageLayers, PicturesPutOnTheCanvasOneByOneShowAsAWholeBuildOfThem)
{
    auto canvasModel = fixture.makeModel(shot1000x600(), withBackground(true));
    Annotation onCanvas = box(Rect(0.1, 0.1, 0.1, 0.1));
    onCanvas.onCanvas = true;
    canvasModel->commitAnnotations({ onCanvas });
    // Brings the layers up to date with the box alone, so that each picture that follows is added
    // to layers that already exist.
    canvasModel->refreshCanvasLayers();
    std::vector<Annotation> marks = canvasModel->annotations();
    for (const QRgb fill : { qRgb(220, 40, 40), qRgb(40, 220, 40), qRgb(40, 40, 220) }) {
        // The count of marks is 1, 2 and 3 in the three rounds, which puts the left edges at 0.25,
        // 0.30 and 0.35. At a width of 0.4 the pictures overlap, so a wrong stacking order changes
        // the result.
        Annotation layer = imageMark(Rect(0.2 + 0.05 * double(marks.size()), 0.2, 0.4, 0.4));
        // The painter draws from the shared store.
        layer.imageID = ImageLayerStore::shared().store(filledPicture(300, 200, fill));
        layer.imageStyle = ImageLayerStyle {};
        layer.onCanvas = true;
        marks.push_back(layer);
        canvasModel->commitAnnotations(marks);
        // Read after the commit and just before the refresh, so the difference of one belongs to
        // the refresh alone.
        const int builds = canvasModel->canvasLayerBuilds();
        canvasModel->refreshCanvasLayers();
        EXPECT_EQ(canvasModel->canvasLayerBuilds(), builds + 1);
        // Taken before buildCanvasLayers() is called, so the comparison is between what the
        // refresh left and a fresh build.
        const AnnotationRenderer::CanvasLayers shown = canvasModel->canvasLayers();
        ASSERT_TRUE(shown.under && shown.marks);
        EXPECT_EQ(shown, canvasModel->buildCanvasLayers()) << marks.size() << " marks";
    }
}

}
