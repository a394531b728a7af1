#include "model/AnnotationHitTester.h"
#include "model/AttachedMarks.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Canvas and shot differ in both directions, so a frame measured in the wrong space gives
// different fractions.
constexpr double canvasW = 1200;
constexpr double canvasH = 800;
constexpr double shotW = 1000;
constexpr double shotH = 600;

Annotation textMark()
{
    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.3, 0, 0), AnnotationColor::black);
    text.text = QStringLiteral("Sign in here");
    return text;
}

// The frame is deliberately far from the text, so a correct result can only come from the sync.
// Only the owner's id is stored, so the owner may be left out of the list to make a dangling
// attachment.
Annotation attachedTo(const Annotation& owner, AnnotationKind kind = AnnotationKind::highlight)
{
    Annotation mark = Annotation::make(kind, Rect(0.9, 0.9, 0.01, 0.01), AnnotationColor::yellow);
    mark.attachedTo = owner.id;
    mark.elementLabel = QStringLiteral("kept");
    return mark;
}

std::vector<Annotation> sync(std::vector<Annotation> marks) { return syncAttachedMarks(std::move(marks), canvasW, canvasH, shotW, shotH); }

// Tests fill the two members directly. The capture is returned by reference, so the editor has to
// outlive its use.
class FakeEditor final : public EditorModelServices {
public:
    CanvasLayout layout;
    Capture shot;
    CanvasLayout canvasGeometry() const override { return layout; }
    const Capture& capture() const override { return shot; }
};

}

TEST(AttachedMarks, AListWithoutAttachmentsComesBackUnchanged)
{
    const Annotation box = Annotation::make(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2), AnnotationColor::red);
    const std::vector<Annotation> marks { textMark(), box, textMark() };
    EXPECT_EQ(sync(marks), marks);
    EXPECT_TRUE(sync({}).empty());
}

TEST(AttachedMarks, FollowTheirTextsBoundsRotationAndSpace)
{
    // Kept as a variable because its id links the highlight to it and its fields are changed
    // between the passes.
    Annotation text = textMark();
    const Annotation highlight = attachedTo(text);
    const Annotation box = Annotation::make(AnnotationKind::box, Rect(0.5, 0.5, 0.1, 0.1), AnnotationColor::red);

    std::vector<Annotation> synced = sync({ highlight, box, text });
    ASSERT_EQ(synced.size(), 3u);
    EXPECT_EQ(synced[0].frame, AnnotationHitTester::bounds(text, shotW, shotH)); // the attached mark may come first
    // Unset fields on the text give unset fields on the highlight, not false or 0.
    EXPECT_EQ(synced[0].onCanvas, std::nullopt);
    EXPECT_EQ(synced[0].rotation, std::nullopt);
    EXPECT_EQ(synced[0].kind, AnnotationKind::highlight);
    EXPECT_EQ(synced[0].color, AnnotationColor::yellow);
    EXPECT_EQ(synced[0].elementLabel, QStringLiteral("kept"));
    EXPECT_EQ(synced[1], box);
    EXPECT_EQ(synced[2], text);

    // Rotated and moved onto the canvas: the frame is in canvas units.
    text.rotation = 30;
    text.onCanvas = true;
    // Feeds the earlier result back in, so old values must be replaced. The text now comes first,
    // showing that either order works.
    synced = sync({ text, synced[0] });
    EXPECT_EQ(synced[1].frame, AnnotationHitTester::bounds(text, canvasW, canvasH));
    // Guards the line above: if both spaces gave the same frame, it would prove nothing.
    EXPECT_NE(synced[1].frame, AnnotationHitTester::bounds(text, shotW, shotH));
    EXPECT_EQ(synced[1].onCanvas, true);
    EXPECT_EQ(synced[1].rotation, 30);

    text.rotation.reset();
    text.onCanvas = false;
    synced = sync({ text, synced[1] });
    // Clearing the text's rotation clears the copy as well, and false is copied as false rather
    // than left unset.
    EXPECT_EQ(synced[1].rotation, std::nullopt);
    EXPECT_EQ(synced[1].onCanvas, false);
    EXPECT_EQ(synced[1].frame, AnnotationHitTester::bounds(text, shotW, shotH));
}

TEST(AttachedMarks, DanglingAttachmentsAreRemoved)
{
    const Annotation text = textMark();
    const Annotation arrow = Annotation::make(AnnotationKind::arrow, Rect(0.1, 0.1, 0.3, 0.1), AnnotationColor::red);
    const Annotation plain = Annotation::make(AnnotationKind::box, Rect(0.5, 0.5, 0.1, 0.1), AnnotationColor::red);
    // Two of the four go: the first has an owner outside the list, the third is attached to an
    // arrow. The kind of the attached mark makes no difference.
    const std::vector<Annotation> synced = sync({ attachedTo(text, AnnotationKind::box), arrow, attachedTo(arrow), plain });
    ASSERT_EQ(synced.size(), 2u); // the text is gone, and an arrow is no text
    EXPECT_EQ(synced[0], arrow);
    EXPECT_EQ(synced[1], plain);
}

TEST(AttachedMarks, OfMarksSharingAnIdTheFirstCounts)
{
    const Annotation text = textMark();
    Annotation impostor = Annotation::make(AnnotationKind::box, Rect(0.5, 0.5, 0.1, 0.1), AnnotationColor::red);
    impostor.id = text.id;
    // The first mark with the id is the text, so the attachment holds and all three stay. In the
    // other order the id leads to a box, and only the attached mark is dropped.
    EXPECT_EQ(sync({ text, impostor, attachedTo(text) }).size(), 3u);
    EXPECT_EQ(sync({ impostor, text, attachedTo(text) }).size(), 2u);
}

TEST(AttachedMarks, TheEditorsFormUsesItsCanvasAndTheCapturesPointSize)
{
    FakeEditor editor;
    editor.layout.canvas = { 900, 700 };
    editor.shot.image = QImage(1000, 600, QImage::Format_ARGB32_Premultiplied);
    editor.shot.rect = Rect(0, 0, 500, 300); // 2 pixels per point
    Annotation text = textMark();
    const Annotation highlight = attachedTo(text);
    // The capture is 1000 × 600 pixels but 500 × 300 points, and the points are what count.
    EXPECT_EQ(syncAttachedMarks(editor, { text, highlight })[1].frame, AnnotationHitTester::bounds(text, 500, 300));
    text.onCanvas = true;
    // On the canvas the same call measures against the layout's 900 × 700 instead.
    EXPECT_EQ(syncAttachedMarks(editor, { text, highlight })[1].frame, AnnotationHitTester::bounds(text, 900, 700));
}
