/*
 * Drives a ScreenshotCanvas over an EditorModel with synthetic mouse and drop events and reads the
 * outcome from the model: selection, frames, shot offset, drafts, undo steps and layers. The
 * pointer tests turn unit points of the shot into view points through the current placement, then
 * press, move and release there. A drag's meaning is settled once, by where it started, and holds
 * until it ends. The drop tests send files or raw data and wait, because pictures load in the
 * background and become layers later through the event loop; two tests call the loader directly.
 */
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editor/LayerPictureLoader.h"
#include "editorwindow/CanvasDrop.h"
#include "model/QtConversions.h"
#include "support/GuiStallProbe.h"
#include "support/ResidentMemory.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace pixoranda {
namespace {

using Mode = ScreenshotCanvas::DragMode;

// Two pixels per point, 800 × 600 over 400 × 300. The even colour lets the tests that sample
// rendered pixels tell a handle from what lies under it.
Capture flatCapture()
{
    Capture capture;
    capture.image = QImage(800, 600, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    capture.rect = Rect(0, 0, 400, 300);
    capture.screenSize = capture.rect.size;
    return capture;
}

class CanvasPointerTest : public testing::Test {
protected:
    // Gives the test a new model and canvas, so a second call starts without marks, offset or undo
    // steps. It returns void because a failed ASSERT leaves by a plain return.
    void open(bool backgroundOn = true)
    {
        // The canvas refers to the model, so the old one has to go before its model is replaced
        // below. The members are declared in the order fixture, model, canvas for the same reason:
        // they are destroyed in reverse.
        canvas.reset();
        FrameStyle style;
        style.backgroundOn = backgroundOn;
        style.autoBalance = false;
        model = std::make_unique<EditorModel>(flatCapture(), style, fixture.platform());
        canvas = std::make_unique<ScreenshotCanvas>(*model);
        canvas->resize(800, 600);
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    }
    // A view point of a shot unit point.
    QPoint onShot(Point unit) const { return toQt(viewPoint(canvas->placement().fullImageRect, unit)).toPoint(); }
    // Presses, visits each point and releases at the last one, so the release adds no movement. An
    // empty list makes a plain click at the starting point.
    void drag(QPoint from, std::initializer_list<QPoint> through)
    {
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, from);
        QPoint last = from;
        for (const QPoint& at : through) {
            QTest::mouseMove(canvas.get(), at);
            last = at;
        }
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, last);
    }
    // Commits a list of just this mark, which is one undo step. The returned copy keeps the id and
    // the original frame, for tests to compare with after a gesture.
    Annotation addBox(Rect frame, AnnotationKind kind = AnnotationKind::box)
    {
        Annotation box = Annotation::make(kind, frame, AnnotationColor::red);
        model->commitAnnotations({ box });
        return box;
    }
    // On the box's left edge, where its outline takes a press.
    QPoint onEdge(const Annotation& box) const { return onShot({ box.frame.minX(), box.frame.midY() }); }

    test::WindowFixture fixture;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ScreenshotCanvas> canvas;
};

TEST_F(CanvasPointerTest, AMoveOfAtMostFourPointsIsAClick)
{
    open();
    const Annotation box = addBox(Rect(0.3, 0.3, 0.3, 0.3));
    const QPoint edge = onEdge(box);
    // Both moves end √13, about 3.6 points, from the press, within the four that still count as a
    // click.
    drag(edge, { edge + QPoint(3, 2), edge + QPoint(2, 3) });
    EXPECT_EQ(model->selectedID(), box.id) << "the click selected the box";
    EXPECT_EQ(model->annotations().front().frame, box.frame) << "nothing was dragged";
    // The single step is the one from adding the box; selecting adds none.
    EXPECT_EQ(model->undoStack().size(), 1u);
    EXPECT_EQ(canvas->dragMode(), Mode::undecided);

    drag(onShot({ 0.05, 0.05 }), {});
    EXPECT_FALSE(model->selectedID()) << "a click on nothing deselects";
}

// Each row opens a fresh editor with one mark and makes one drag. The row says whether that mark
// moved, whether the shot moved and how many marks there are afterwards; a tool of nullopt means
// selecting.
TEST_F(CanvasPointerTest, EachGestureIsDecidedOnceByWhereItStarts)
{
    struct Case {
        const char* name;
        bool background;
        std::optional<AnnotationKind> tool;
        AnnotationKind markKind;
        bool startOnBox;
        bool startOutside;
        bool boxMoves;
        bool shotMoves;
        size_t marksAfter;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "select on a box moves it", true, std::nullopt, AnnotationKind::box, true, false, true, false, 1 },
             { "select on nothing moves the shot", true, std::nullopt, AnnotationKind::box, false, false, false, true, 1 },
             { "select on nothing without a background does nothing", false, std::nullopt, AnnotationKind::box, false, false, false, false, 1 },
             { "a box tool on a box moves it", true, AnnotationKind::box, AnnotationKind::box, true, false, true, false, 1 },
             { "an arrow tool on a box moves it", true, AnnotationKind::arrow, AnnotationKind::box, true, false, true, false, 1 },
             { "a box tool on a redaction draws over it", true, AnnotationKind::box, AnnotationKind::redact, true, false, false, false, 2 },
             { "a box tool on nothing draws", true, AnnotationKind::box, AnnotationKind::box, false, false, false, false, 2 },
             { "a step tool does not draw by dragging", true, AnnotationKind::step, AnnotationKind::box, false, false, false, false, 1 },
             { "a drawing tool outside both spaces", true, AnnotationKind::box, AnnotationKind::box, false, true, false, false, 1 },
         }) {
        open(c.background);
        const Annotation box = addBox(Rect(0.3, 0.3, 0.3, 0.3), c.markKind);
        model->setTool(c.tool);
        // The three starts are the view's corner, outside shot and canvas; the mark's left edge;
        // and a bare spot of the shot. The first move of (10, 10) is about 14 points, well past
        // the click distance, so the decision falls there.
        const QPoint start = c.startOutside ? QPoint(3, 3) : c.startOnBox ? onEdge(box) : onShot({ 0.1, 0.1 });
        // Over the box at the end, so a decision taken again later would take it.
        drag(start, { start + QPoint(10, 10), onEdge(box) + QPoint(30, 20), onEdge(box) + QPoint(40, 30) });
        const std::vector<Annotation>& marks = model->annotations();
        EXPECT_EQ(marks.size(), c.marksAfter) << c.name;
        // The checks on front() need a mark. The original one stays first, as a newly drawn mark
        // goes behind it in the list.
        ASSERT_FALSE(marks.empty()) << c.name;
        EXPECT_EQ(marks.front().frame != box.frame, c.boxMoves) << c.name;
        EXPECT_EQ(model->shotOffset() != Size {}, c.shotMoves) << c.name;
        EXPECT_FALSE(model->moveStart()) << c.name << ": the drag ended";
        EXPECT_EQ(canvas->dragMode(), Mode::undecided) << c.name;
    }
}

TEST_F(CanvasPointerTest, DraftsKeepTheirDirectionAndThePencilItsStart)
{
    open();
    model->setTool(AnnotationKind::box);
    const QPoint from = onShot({ 0.6, 0.6 });
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, from);
    // Dragging up and to the left gives the draft a negative width and height, which keeps the
    // direction of the drag. The frame committed on release has a positive width again.
    QTest::mouseMove(canvas.get(), from - QPoint(60, 40));
    ASSERT_TRUE(model->draftRect());
    EXPECT_LT(model->draftRect()->size.width, 0);
    EXPECT_LT(model->draftRect()->size.height, 0);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, from - QPoint(60, 40));
    ASSERT_EQ(model->annotations().size(), 1u);
    EXPECT_GT(model->annotations().front().frame.size.width, 0);

    model->setTool(AnnotationKind::pencil);
    const QPoint start = onShot({ 0.2, 0.2 });
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas.get(), start + QPoint(20, 5));
    // The first move past the click distance yields two points, the press and the current
    // position. Starting the line at the move instead would lose its beginning: 20 view points are
    // at least 0.05 of a 400-point shot shown no larger than life, well over the tolerance below.
    ASSERT_EQ(model->draftPoints().size(), 2u);
    const Point first = model->draftPoints().front();
    EXPECT_NEAR(first.x, 0.2, 0.01);
    EXPECT_NEAR(first.y, 0.2, 0.01);
    QTest::mouseMove(canvas.get(), start + QPoint(40, 20));
    EXPECT_EQ(model->draftPoints().size(), 3u);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, start + QPoint(40, 20));
    EXPECT_EQ(model->annotations().size(), 2u);
    EXPECT_TRUE(model->draftPoints().empty());
}

TEST_F(CanvasPointerTest, DoubleClickOnTheBackgroundRecentresTheShot)
{
    open();
    const Annotation box = addBox(Rect(0.3, 0.3, 0.3, 0.3));
    // The offset is set again in each pass, and the position is worked out after it because the
    // offset moves the shot in the view. Only the double click beside the mark may reset the
    // offset.
    for (const bool onMark : { true, false }) {
        model->setShotOffset({ 20, 10 });
        const QPoint at = onMark ? onEdge(box) : onShot({ 0.1, 0.1 });
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, at);
        EXPECT_EQ(model->shotOffset() == Size {}, !onMark) << onMark;
    }
}

TEST_F(CanvasPointerTest, APressThatLosesItsReleaseEndsTheDrag)
{
    open();
    const Annotation box = addBox(Rect(0.3, 0.3, 0.3, 0.3));
    const QPoint edge = onEdge(box);
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(canvas.get(), edge + QPoint(30, 0));
    ASSERT_EQ(canvas->dragMode(), Mode::moving);
    ASSERT_TRUE(model->moveStart());
    // Hiding the canvas stands for a release that never arrives. The drag has to end there, or the
    // model would keep its move start and the next gesture would begin in the middle of this one.
    canvas->hide();
    EXPECT_FALSE(model->moveStart());
    EXPECT_EQ(canvas->dragMode(), Mode::undecided);
    // The interrupted move is kept, not undone: one undo step for adding the box and one for
    // moving it.
    EXPECT_NE(model->annotations().front().frame, box.frame);
    EXPECT_EQ(model->undoStack().size(), 2u) << "the move is one undo step";
}

TEST_F(CanvasPointerTest, HoverFollowsThePointerAndLeavingClearsIt)
{
    open();
    // No button is down here. The shot lies on the canvas, so one position gives a point in both
    // spaces.
    QTest::mouseMove(canvas.get(), onShot({ 0.5, 0.5 }));
    ASSERT_TRUE(model->hoverShotPoint());
    EXPECT_NEAR(model->hoverShotPoint()->x, 0.5, 0.01);
    EXPECT_TRUE(model->hoverCanvasPoint());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas.get(), &leave);
    EXPECT_FALSE(model->hoverShotPoint());
    EXPECT_FALSE(model->hoverCanvasPoint());
}

// Handles keep their size on screen while the shot grows, and a press finds them by distance, not
// by what is drawn. The first half samples rendered pixels around the right handle; the second
// presses where nothing of it is drawn and still resizes the box.
TEST_F(CanvasPointerTest, HandlesStayTenViewPointsWideAtAnyZoomAndPressesFindThemByPosition)
{
    open(false);
    Annotation box = addBox(Rect(0.4, 0.4, 0.1, 0.1));
    model->setSelectedID(box.id);
    model->setZoom(4);
    const Size size = model->spaceSize(MarkSpace::shot);
    const std::vector<AnnotationHitTester::Handle> handles = AnnotationHitTester::handles(box, size.width, size.height);
    ASSERT_EQ(handles.size(), 9u);
    const AnnotationHitTester::Handle& right = handles[4]; // resize(1, 0)
    ASSERT_EQ(right.kind, AnnotationHitTester::HandleKind::resize(1, 0));
    const QPointF centre = toQt(viewPoint(canvas->placement().fullImageRect, right.point));
    QImage picture(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&picture);
    // Reads the pixel dx view points to the right of the handle's centre; the picture has one
    // pixel per view point.
    const auto at = [&](double dx) { return picture.pixelColor((centre + QPointF(dx, 0)).toPoint()); };
    EXPECT_EQ(at(0), QColor(Qt::white)) << "the handle's white middle";
    EXPECT_GT(at(4.3).blue() - at(4.3).red(), 100) << "its accent border, 5 view points out";
    EXPECT_NE(at(7), QColor(Qt::white)) << "nothing of it 7 view points out";

    // 30 view points are 7.5 points of the shot at zoom 4: within the handle's reach.
    const QPoint press = (centre + QPointF(30, 0)).toPoint();
    // The press is already 30 points right of the edge, and the drag goes 40 further. Only the
    // right edge may follow.
    drag(press, { press + QPoint(20, 0), press + QPoint(40, 0) });
    const Annotation& resized = model->annotations().front();
    EXPECT_EQ(resized.frame.minX(), box.frame.minX()) << "the left edge stays";
    EXPECT_GT(resized.frame.width(), box.frame.width()) << "the right edge follows";
}

TEST_F(CanvasPointerTest, TheRotateHandleTurnsWithItsBox)
{
    open(false);
    Annotation box = addBox(Rect(0.3, 0.3, 0.2, 0.2));
    box.rotation = 90;
    // Commits the same box again, now turned, under the same id, so that it can be selected by
    // that id below.
    model->commitAnnotations({ box });
    model->setSelectedID(box.id);
    const Size size = model->spaceSize(MarkSpace::shot);
    // The rotate handle comes last in the list. With the box turned by a quarter it must lie to
    // the side, so its position has to include the rotation.
    const AnnotationHitTester::Handle rotate = AnnotationHitTester::handles(box, size.width, size.height).back();
    ASSERT_EQ(rotate.kind, AnnotationHitTester::HandleKind::of(AnnotationHitTester::HandleKind::Type::rotate));
    const QPointF centre = toQt(viewPoint(canvas->placement().fullImageRect, rotate.point));
    const QPointF boxCentre = toQt(viewPoint(canvas->placement().fullImageRect, box.frame.center()));
    EXPECT_GT(centre.x(), boxCentre.x() + 20) << "to the right of the turned box";
    QImage picture(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&picture);
    // A ring 16 points wide has a radius of 8, so 7.2 points from the centre falls on its stroke.
    EXPECT_EQ(picture.pixelColor((centre + QPointF(7.2, 0)).toPoint()).blue(), 255) << "the 16-point ring";
}

// Drops

QByteArray pngBytes(QSize size, QColor colour)
{
    // Quality 100 makes Qt write the PNG uncompressed: quick to encode, but about three bytes for
    // each pixel, some 54 million for 6000 × 3000.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

// Returns the full path. The file is closed as the function returns, so its content is complete on
// disk before anything reads it.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

TEST(CanvasDrop, PicturesArriveAtMost4000PixelsLongWhateverTheirForm)
{
    QTemporaryDir folder;
    const QByteArray large = pngBytes({ 6000, 3000 }, Qt::darkGreen);
    const std::optional<QImage> fromData = loadLayerPicture({ std::nullopt, large });
    const std::optional<QImage> fromFile = loadLayerPicture({ writeFile(folder, QStringLiteral("large.png"), large), {} });
    ASSERT_TRUE(fromData);
    ASSERT_TRUE(fromFile);
    // The longer side shrinks from 6000 to 4000 and the other in proportion, from 3000 to 2000,
    // whether the picture came as bytes or as a file.
    EXPECT_EQ(fromData->size(), QSize(4000, 2000));
    EXPECT_EQ(fromFile->size(), QSize(4000, 2000));
    EXPECT_FALSE(loadLayerPicture({ std::nullopt, QByteArray(1000, 'x') }));
    EXPECT_FALSE(loadLayerPicture({ std::nullopt, QByteArray(maxLayerPictureBytes + 1, 0) }));
}

TEST(CanvasDrop, AFileOverTheLimitIsRefusedByItsSizeBeforeItIsRead)
{
    QTemporaryDir folder;
    // A good picture followed by a sparse tail: whoever reads it finds the picture first.
    const QString path = writeFile(folder, QStringLiteral("padded.png"), pngBytes({ 40, 30 }, Qt::blue));
    ASSERT_TRUE(loadLayerPicture({ path, {} }));
    // truncate() lengthens the file without writing the tail, so the test needs no large write.
    // The same path loaded a moment ago, so its size alone can cause the refusal.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), maxLayerPictureBytes + 1), 0);
    EXPECT_FALSE(loadLayerPicture({ path, {} }));
}

class CanvasDropTest : public CanvasPointerTest {
protected:
    // Sends the enter and drop events straight to the canvas. The call returns before the pictures
    // are loaded, so callers wait for the layers.
    void drop(QMimeData& data, QPoint at)
    {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas.get(), &event);
    }
    // Copies of the image marks in the order of the annotations, which the tests read as the order
    // of arrival.
    std::vector<Annotation> layers() const
    {
        std::vector<Annotation> found;
        for (const Annotation& mark : model->annotations())
            if (mark.kind == AnnotationKind::image)
                found.push_back(mark);
        return found;
    }
    QTemporaryDir folder;
};

TEST_F(CanvasDropTest, ThreeFilesLandInTheirOrderStepByStepFromThePoint)
{
    open();
    const QList<QUrl> files {
        QUrl::fromLocalFile(writeFile(folder, QStringLiteral("slow.png"), pngBytes({ 6000, 3000 }, Qt::red))),
        QUrl::fromLocalFile(writeFile(folder, QStringLiteral("b.png"), pngBytes({ 200, 200 }, Qt::green))),
        QUrl::fromLocalFile(writeFile(folder, QStringLiteral("c.png"), pngBytes({ 100, 300 }, Qt::blue))),
    };
    QMimeData data;
    data.setUrls(files);
    const Point p { 0.4, 0.4 };
    drop(data, onShot(p));
    // The first file is by far the largest and the slowest to decode, so layers placed as soon as
    // they are ready would come in another order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layers().size() == 3; }, 10000));
    const std::vector<Annotation> placed = layers();
    for (size_t k = 0; k < placed.size(); ++k) {
        // The frame is centred on the drop point and each further picture moves by 0.03 both ways,
        // so the third is centred at 0.46.
        EXPECT_NEAR(placed[k].frame.midX(), p.x + 0.03 * double(k), 0.002) << k;
        EXPECT_NEAR(placed[k].frame.midY(), p.y + 0.03 * double(k), 0.002) << k;
    }
    const Size points = model->capture().pointSize();
    // Frames are fractions of a shot that is not square, so the ratio has to be taken in points:
    // 0.2 of 400 is 80 points, and a 2:1 picture is then 40 high, or 0.133 of 300.
    EXPECT_NEAR(placed[0].frame.width() * points.width / (placed[0].frame.height() * points.height), 2, 0.01) << "the slow one first";
    EXPECT_LT(placed[2].frame.width() * points.width, placed[2].frame.height() * points.height);
}

TEST_F(CanvasDropTest, AHundredPicturesAtOnceDecodeOnlyTheTwentyThatBecomeLayersOneAfterAnother)
{
    open();
    const QSize size { 2000, 1500 };
    const double pictureMb = size.width() * size.height() * 4 / double(1 << 20); // decoded
    const QByteArray photo = pngBytes(size, Qt::darkYellow);
    QList<QUrl> files;
    for (int i = 0; i < 100; ++i)
        files.push_back(QUrl::fromLocalFile(writeFile(folder, QStringLiteral("photo %1.png").arg(i), photo)));
    QMimeData data;
    data.setUrls(files);
    // Work left in the pool would count towards the peak, so it finishes first. The files are
    // written before this too, which keeps their encoding out of the measurement.
    QThreadPool::globalInstance()->waitForDone();
    test::resetPeakResidentMemory();
    const double before = test::residentMegabytes();
    {
        const test::GuiStallProbe probe;
        drop(data, onShot({ 0.5, 0.5 }));
        // The beep for the pictures without room marks the end of the drop; the short wait after
        // it gives further beeps time to show up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.dialogs().beeps > 0; }, 60000)) << "the refused rest beeps";
        QTest::qWait(50);
        EXPECT_LT(probe.longestWorkMs(), 50) << "the GUI thread turns its loop between the pictures";
    }
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(layers().size(), 20u);
    EXPECT_EQ(fixture.dialogs().beeps, 1) << "one beep for the 80 that found no room, not one each";
    // The twenty layers keep their pictures. Beyond them: one picture being decoded and one being
    // written to the store's file, each with its work buffers (about three times the picture),
    // and what the allocator keeps of those between two pictures. All at once took 160 pictures' worth.
    EXPECT_LT(test::peakResidentMegabytes() - before, 40 * pictureMb);
}

TEST_F(CanvasDropTest, WhatIsNoPictureIsSkippedAndTheRestLands)
{
    open();
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading blocks until someone writes to it, and here nobody does. A loader
    // that opened it would hang, and the good picture behind it would not arrive in time.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(folder.path()).mkdir(QStringLiteral("folder.png"));
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(folder.filePath(QStringLiteral("folder.png"))), QUrl::fromLocalFile(fifo),
        QUrl(QStringLiteral("https://example.com/picture.png")),
        QUrl::fromLocalFile(writeFile(folder, QStringLiteral("garbage.png"), QByteArray(5000, 'g'))),
        QUrl::fromLocalFile(writeFile(folder, QStringLiteral("good.png"), pngBytes({ 120, 80 }, Qt::cyan))) });
    EXPECT_EQ(CanvasDrop::items(data).size(), 4u) << "the remote address is not even read";
    drop(data, onShot({ 0.5, 0.5 }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layers().empty(); }, 10000));
    // Gives a layer wrongly made from one of the others time to appear before the count.
    QTest::qWait(50);
    EXPECT_EQ(layers().size(), 1u);
}

TEST_F(CanvasDropTest, ImageDataOutsideEverySpaceLandsWithoutAPoint)
{
    open();
    QMimeData data;
    data.setData(QStringLiteral("image/png"), pngBytes({ 100, 100 }, Qt::magenta));
    // The corner is outside shot and canvas, so the drop has no position of its own and the layer
    // goes to the middle of the canvas.
    drop(data, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layers().empty(); }, 10000));
    const Annotation layer = layers().front();
    EXPECT_TRUE(layer.isOnCanvas()) << "without a space it goes onto the canvas";
    EXPECT_NEAR(layer.frame.midX(), 0.5, 1e-9);
    EXPECT_NEAR(layer.frame.midY(), 0.5, 1e-9);
}

TEST_F(CanvasDropTest, AWindowClosedWhileItsDropLoadsGetsNothing)
{
    open();
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(writeFile(folder, QStringLiteral("slow.png"), pngBytes({ 6000, 3000 }, Qt::red))) });
    drop(data, onShot({ 0.5, 0.5 }));
    // Destroys the canvas while the large picture is still loading; the model lives on and can be
    // asked afterwards. Waiting for the pool and then running the event loop lets the late result
    // be delivered, so a layer added after closing would be seen.
    canvas.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_TRUE(layers().empty());
}

}
}
