/*
 * Exercises copying, cutting, pasting and duplicating marks in the editor, and pasting pictures as
 * layers. Copied marks go to a pasteboard of their own, fixture.marks(), while the general
 * clipboard, fixture.pasteboard(), carries pictures and a change count. That count decides what
 * paste() tries first: the marks while nothing else has been copied, otherwise a picture and then
 * the marks. Models made from one fixture share both clipboards, which is how two editor windows
 * are played. A mark has to be selected before it can be copied.
 */
#include "support/EditorFixture.h"

#include "editor/LayerPictureLoader.h"

#include <QBuffer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// A 1000 × 500 point shot at density 2.
CaptureSpec shot1000x500() { return { .pixels = { 2000, 1000 } }; }

Annotation highlight(Rect frame) { return Annotation::make(K::highlight, frame, AnnotationColor::yellow); }

// The frame has an origin and an empty size, so the tests place a text by its corner alone.
Annotation text(Point origin)
{
    Annotation mark = Annotation::make(K::text, Rect(origin, Size {}), AnnotationColor::red);
    mark.text = QStringLiteral("Look here");
    return mark;
}

// Takes the mark by value and links that copy to its host. The id is kept, so the result still
// stands for the same mark.
Annotation attached(Annotation mark, const Annotation& host)
{
    mark.attachedTo = host.id;
    return mark;
}

// Builds clipboard data with a single type. The caller owns the result and can add more types or
// move it into copyFromElsewhere.
std::unique_ptr<QMimeData> offer(const char* type, const QByteArray& data)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QLatin1String(type), data);
    return mime;
}

class MarksClipboard : public testing::Test {
protected:
    std::unique_ptr<EditorModel> makeModel(bool backgroundOn = false)
    {
        return fixture.makeModel(shot1000x500(), withBackground(backgroundOn));
    }
    // Commits a list holding just this mark and then selects it. The commit leaves one undo entry,
    // which the undo counts in the tests include.
    void select(EditorModel& model, const Annotation& mark)
    {
        model.commitAnnotations({ mark });
        model.setSelectedID(mark.id);
    }

    // Made anew for each test but shared by the models within one, so marks copied in one model
    // can be pasted into another.
    EditorFixture fixture;
};

// Origins are sums of fractions such as 0.1 + 0.016, so they are compared within 1e-9 and not
// exactly.
void expectOrigin(const Annotation& mark, Point origin, const char* what)
{
    EXPECT_NEAR(mark.frame.minX(), origin.x, 1e-9) << what;
    EXPECT_NEAR(mark.frame.minY(), origin.y, 1e-9) << what;
}

}

TEST_F(MarksClipboard, EachPasteLandsSixteenPointsFurtherButStaysInside)
{
    struct Case {
        const char* name;
        Rect copied;
        // Expected origins in paste order; the length also sets how many pastes the case makes.
        std::vector<Point> pasted;
    };
    // Steps are in points, frames in fractions of the shot. On 1000 × 500 points a step of 16 is
    // 0.016 across and 0.032 down, so 0.1, 0.1 becomes 0.116, 0.132. Keeping 24 points inside
    // limits the origin to 1 - 24/1000 = 0.976 and 1 - 24/500 = 0.952. So 0.97 + 0.016 = 0.986 is
    // pulled back to 0.976, and 0.97 + 0.032 = 1.002 to 0.952.
    for (const Case& c : std::initializer_list<Case> {
             { "two pastes step 16 and 32 points", Rect(0.1, 0.1, 0.2, 0.1), { { 0.116, 0.132 }, { 0.132, 0.164 } } },
             { "near the right edge 24 points stay inside", Rect(0.97, 0.1, 0.2, 0.1), { { 0.976, 0.132 } } },
             { "a mark past the bottom edge comes back", Rect(0.1, 0.97, 0.2, 0.1), { { 0.116, 0.952 } } },
         }) {
        const auto model = makeModel();
        const Annotation original = highlight(c.copied);
        select(*model, original);
        ASSERT_TRUE(model->copyMarks()) << c.name;
        EXPECT_EQ(model->pasteCount(), 0) << c.name;
        for (std::size_t i = 0; i < c.pasted.size(); ++i) {
            ASSERT_TRUE(model->pasteMarks()) << c.name;
            // Held by value, because the next paste changes the list it comes from.
            const Annotation copy = model->annotations().back();
            expectOrigin(copy, c.pasted[i], c.name);
            EXPECT_EQ(copy.frame.size, original.frame.size) << c.name;
            EXPECT_NE(copy.id, original.id) << c.name;
            EXPECT_EQ(model->selectedID(), copy.id) << c.name;
        }
        EXPECT_EQ(model->annotations().size(), 1 + c.pasted.size()) << c.name;
        EXPECT_EQ(model->undoStack().size(), 1 + c.pasted.size()) << c.name << ": one entry per paste";
        EXPECT_EQ(model->annotations().front(), original) << c.name;
    }
}

TEST_F(MarksClipboard, CtrlVPastesMarksUntilSomethingElseIsCopiedThenAPictureFirst)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(filledPicture(200, 100).save(file));
    const auto model = makeModel();
    const Annotation mark = highlight(Rect(0.1, 0.1, 0.2, 0.1));
    select(*model, mark);
    ASSERT_TRUE(model->copyMarks());
    // copyMarks notes the general clipboard's count at the time of the copy. A later difference
    // shows that the clipboard has changed since.
    EXPECT_EQ(model->copiedMarksChangeCount(), fixture.pasteboard().changeCount());
    EXPECT_TRUE(fixture.pasteboard().writes().empty()) << "the general clipboard is never written";

    model->paste();
    EXPECT_EQ(model->annotations().back().kind, K::highlight) << "nothing copied since: the marks";

    // Moves the change count on, so a picture is looked for first. Plain words hold none and the
    // paste falls back to the marks, which makes three with the original and the first paste.
    fixture.pasteboard().copyFromElsewhere(offer("text/plain", "some words"));
    model->paste();
    ASSERT_EQ(model->annotations().size(), 3u);
    EXPECT_EQ(model->annotations().back().kind, K::highlight) << "text is no picture: the marks after all";

    auto files = std::make_unique<QMimeData>();
    // One local file and one remote address; the single layer expected below shows that the remote
    // one adds nothing.
    files->setUrls({ QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.com/remote.png")) });
    fixture.pasteboard().copyFromElsewhere(std::move(files));
    model->paste();
    // A picture from a file may still be loading when paste() returns, so the layer is counted
    // only after this wait.
    finishPictureLoads();
    ASSERT_EQ(model->annotations().size(), 4u);
    const Annotation layer = model->annotations().back();
    EXPECT_EQ(layer.kind, K::image) << "a copied file: a layer and no marks";
    EXPECT_EQ(layer.frame.center(), Point(0.5, 0.5));
    EXPECT_EQ(fixture.imageLayers().image(*layer.imageID)->size(), QSize(200, 100));
}

TEST_F(MarksClipboard, PastedPicturesComeFromFilesThenImageDataButNeverFromThisEditor)
{
    const auto model = makeModel();
    // Opening the editor has put its own promise on the clipboard. The equal counts mark the
    // content as this model's, and pasteImage refuses to take its own picture back in.
    EXPECT_EQ(model->ownedChangeCount(), fixture.pasteboard().changeCount());
    EXPECT_FALSE(model->pasteImage()) << "the clipboard holds this editor's own picture";

    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        // Size of the expected layer; empty where pasteImage must return false and add nothing.
        std::optional<QSize> layer;
    };
    // Holds unreadable JPEG bytes beside a good PNG, so a layer of 64 × 32 can only come from the
    // PNG.
    auto both = offer("image/jpeg", "not a picture at all");
    both->setData(QStringLiteral("image/png"), pngBytes(filledPicture(64, 32)));
    // A plain array, because the elements of an initializer_list are const and the mime data has
    // to be moved out of each case.
    Case cases[] {
        { "PNG data", offer("image/png", pngBytes(filledPicture(300, 200))), QSize(300, 200) },
        { "PNG is taken before another type", std::move(both), QSize(64, 32) },
        { "a picture type that does not decode", offer("image/png", "\x89PNG broken"), std::nullopt },
        { "no picture", offer("text/plain", "words"), std::nullopt },
        { "only a remote URL", offer("text/uri-list", "https://example.com/a.png\r\n"), std::nullopt },
        { "a local file that is not there", offer("text/uri-list", "file:///nonexistent/a.png\r\n"), std::nullopt },
    };
    for (Case& c : cases) {
        // The model is kept from case to case and layers pile up in it, so each case is measured
        // against the count before it.
        const std::size_t before = model->annotations().size();
        fixture.pasteboard().copyFromElsewhere(std::move(c.data));
        EXPECT_EQ(model->pasteImage(), c.layer.has_value()) << c.name;
        EXPECT_EQ(model->annotations().size(), before + (c.layer ? 1 : 0)) << c.name;
        if (c.layer) {
            EXPECT_EQ(fixture.imageLayers().image(*model->annotations().back().imageID)->size(), *c.layer) << c.name;
        }
    }
    EXPECT_EQ(fixture.dialogs().beeps, 0);
}

// Files pasted with Ctrl+V go through the loader a drop goes through, with its limits: one over its
// size is refused unread, silently as a dropped one is, and Ctrl+V goes on to the copied marks.
TEST_F(MarksClipboard, APastedFileOverTheLoadersLimitIsRefusedAsADroppedOneIs)
{
    QTemporaryDir folder;
    const QString padded = folder.filePath(QStringLiteral("padded.png"));
    const QString small = folder.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(filledPicture(40, 30).save(padded));
    ASSERT_TRUE(filledPicture(40, 30).save(small));
    // A good picture followed by a sparse tail: whoever reads the file finds the picture first.
    ASSERT_TRUE(QFile::resize(padded, maxLayerPictureBytes + 1));
    // Asks the loader directly, so that a failure further down can be told apart from a change in
    // the loader's limit.
    EXPECT_FALSE(loadLayerPicture({ padded, {} })) << "what a drop does with it";

    const auto model = makeModel();
    const Annotation mark = highlight(Rect(0.1, 0.1, 0.2, 0.1));
    select(*model, mark);
    ASSERT_TRUE(model->copyMarks());
    auto files = std::make_unique<QMimeData>();
    files->setUrls({ QUrl::fromLocalFile(padded) });
    fixture.pasteboard().copyFromElsewhere(std::move(files));
    model->paste();
    finishPictureLoads();
    settle();
    ASSERT_EQ(model->annotations().size(), 2u);
    EXPECT_EQ(model->annotations().back().kind, K::highlight) << "no picture: the marks after all";
    EXPECT_EQ(model->imageMarkCount(), 0);
    EXPECT_EQ(fixture.dialogs().beeps, 0);
    EXPECT_FALSE(model->notice());

    // Beside it, a file within the limit still becomes a layer.
    files = std::make_unique<QMimeData>();
    // The refused file does not hold back the good one beside it. Since a picture is found, the
    // marks are not pasted as well: the list grows from 2 to 3, not to 4.
    files->setUrls({ QUrl::fromLocalFile(padded), QUrl::fromLocalFile(small) });
    fixture.pasteboard().copyFromElsewhere(std::move(files));
    model->paste();
    finishPictureLoads();
    EXPECT_EQ(model->imageMarkCount(), 1);
    ASSERT_EQ(model->annotations().size(), 3u);
    EXPECT_EQ(fixture.imageLayers().image(*model->annotations().back().imageID)->size(), QSize(40, 30));
}

TEST_F(MarksClipboard, MarksCopiedInOneWindowArePastedIntoAnotherWithNewIdsAndLinks)
{
    const auto a = makeModel();
    const auto b = makeModel();
    const Annotation label = text({ 0.2, 0.2 });
    const Annotation marker = attached(highlight(Rect(0.2, 0.2, 0.1, 0.05)), label);
    const Annotation loose = highlight(Rect(0.6, 0.6, 0.1, 0.1));
    // The marker is linked to the label, while the loose mark belongs to no group and must be left
    // behind by the copy.
    a->commitAnnotations({ marker, label, loose });
    a->setSelectedID(marker.id); // the highlight: its text and the whole group are copied
    const std::vector<Annotation> inA = a->annotations();
    ASSERT_TRUE(a->copyMarks());

    ASSERT_TRUE(b->pasteMarks());
    EXPECT_EQ(a->annotations(), inA);
    ASSERT_EQ(b->annotations().size(), 2u);
    const Annotation markerCopy = b->annotations()[0];
    const Annotation labelCopy = b->annotations()[1];
    EXPECT_EQ(labelCopy.kind, K::text) << "the primary is last";
    EXPECT_EQ(markerCopy.kind, K::highlight);
    EXPECT_NE(labelCopy.id, label.id);
    EXPECT_NE(markerCopy.id, marker.id);
    // The link has to follow the new id. A copy still pointing to label.id would refer to a mark
    // that b does not hold.
    EXPECT_EQ(markerCopy.attachedTo, labelCopy.id);
    EXPECT_EQ(b->selectedID(), labelCopy.id);
    EXPECT_NEAR(labelCopy.frame.minX(), label.frame.minX() + 0.016, 1e-9);
    EXPECT_EQ(b->undoStack().size(), 1u);
}

// The editors' own upkeep of the clipboard (a promise declared after an edit, the final copy when
// a window is left) is no new copy: Ctrl+V in any window still pastes the marks. What another
// application copies is.
TEST_F(MarksClipboard, TheEditorsOwnClipboardWritesLeaveCopiedMarksFirst)
{
    const auto a = makeModel();
    const auto b = makeModel();
    const Annotation box = Annotation::make(K::box, Rect(0.2, 0.2, 0.3, 0.2), AnnotationColor::red);
    select(*a, box); // the edit takes the clipboard back for A
    ASSERT_TRUE(a->liveOwnsClipboard());
    ASSERT_TRUE(a->copyMarks());
    a->finalizeClipboard(); // A loses the focus to B
    // finalizeClipboard may still be at work when it returns, so the test runs the event loop
    // until A no longer owns the clipboard, and only then counts the writes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->liveOwnsClipboard(); }));
    ASSERT_EQ(fixture.pasteboard().writes().size(), 1u);

    b->paste();
    ASSERT_EQ(b->annotations().size(), 1u);
    EXPECT_EQ(b->annotations().back().kind, K::box) << "the marks, not A's picture";
    ASSERT_NE(fixture.pasteboard().livePromise(), nullptr) << "the paste was an edit of B: its promise is declared";
    // B's promise is now on the clipboard, and A has to pass over it just as B passed over A's
    // picture.
    a->paste();
    ASSERT_EQ(a->annotations().size(), 2u);
    EXPECT_EQ(a->annotations().back().kind, K::box) << "the marks, not B's picture";

    fixture.pasteboard().copyFromElsewhere(offer("image/png", pngBytes(filledPicture(120, 80))));
    b->paste();
    ASSERT_EQ(b->annotations().size(), 2u);
    EXPECT_EQ(b->annotations().back().kind, K::image) << "another application's picture comes first";
}

TEST_F(MarksClipboard, CutRemovesTheMarkInOneStepAndAPasteBringsACopyBack)
{
    const auto model = makeModel();
    const Annotation kept = highlight(Rect(0.6, 0.6, 0.1, 0.1));
    const Annotation cut = highlight(Rect(0.1, 0.1, 0.2, 0.1));
    model->commitAnnotations({ kept, cut });
    model->setSelectedID(cut.id);
    ASSERT_TRUE(model->cutMarks());
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { kept });
    EXPECT_FALSE(model->selectedID());
    EXPECT_EQ(model->undoStack().size(), 2u);
    ASSERT_TRUE(model->pasteMarks());
    expectOrigin(model->annotations().back(), { 0.116, 0.132 }, "16 points off the cut mark");
    // The first undo takes back the paste, the second the cut. The cut mark returns to its old
    // place in the list, not just to the list.
    model->undo();
    model->undo();
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { kept, cut }));
}

TEST_F(MarksClipboard, CanvasCopiesStayOnTheCanvasOnlyWhileThereIsOne)
{
    const auto framed = makeModel(true);
    const Annotation canvasMark = onCanvas(highlight(Rect(0.02, 0.02, 0.1, 0.05)));
    select(*framed, canvasMark);
    ASSERT_TRUE(framed->duplicateSelection());
    const Annotation duplicate = framed->annotations().back();
    EXPECT_TRUE(duplicate.isOnCanvas());
    // On the canvas the 16 points are divided by the canvas width, not by the 1000 points of the
    // shot.
    EXPECT_NEAR(duplicate.frame.minX(), 0.02 + 16 / framed->canvasGeometry().canvas.width, 1e-9);
    EXPECT_EQ(framed->activeSpace(), MarkSpace::canvas);
    EXPECT_EQ(framed->pasteCount(), 0) << "a duplicate leaves the paste count";

    // The duplicate is the selected mark by now, so it is what gets copied, and the expected
    // origin below starts from it.
    ASSERT_TRUE(framed->copyMarks());
    const auto plain = makeModel(false);
    ASSERT_TRUE(plain->pasteMarks());
    const Annotation pasted = plain->annotations().back();
    EXPECT_FALSE(pasted.onCanvas.has_value()) << "no canvas: onto the shot";
    // The fractions measured on the canvas are taken over unchanged as fractions of the shot, then
    // stepped by 16/1000 and 16/500. The mark therefore does not keep its distance in points from
    // the corner.
    expectOrigin(pasted, { duplicate.frame.minX() + 0.016, duplicate.frame.minY() + 0.032 }, "measured on the shot");
    EXPECT_EQ(plain->activeSpace(), MarkSpace::shot);
}

TEST_F(MarksClipboard, WhatThePasteboardHoldsIsDecodedStrictly)
{
    const auto model = makeModel();
    const Annotation mark = highlight(Rect(0.1, 0.1, 0.2, 0.1));
    const QString type = QString::fromLatin1(MarksPasteboard::markType);
    // Fills the marks pasteboard directly, without copyMarks, so that reading is tested on its
    // own.
    fixture.marks().setData(QByteArray::fromStdString(Json(mark).dump()), type);
    ASSERT_TRUE(model->pasteMarks()) << "one object is a list of one";
    EXPECT_EQ(model->pasteCount(), 1);
    EXPECT_EQ(model->annotations().back().kind, K::highlight);

    // An empty list, text that is not JSON, a list with an incomplete mark, and an object with
    // nothing but a kind: each is refused as a whole.
    for (const char* data : { "[]", "not json", "[{\"id\": 1}]", "{\"kind\": \"box\"}" }) {
        fixture.marks().setData(data, type);
        EXPECT_FALSE(model->pasteMarks()) << data;
    }
    fixture.marks().setData(QByteArray::fromStdString(Json(mark).dump()), QStringLiteral("public.text"));
    EXPECT_FALSE(model->pasteMarks()) << "another type";
    // Refused pastes leave the count at 1, so they do not push the next good paste further away.
    EXPECT_EQ(model->pasteCount(), 1);
    EXPECT_EQ(model->annotations().size(), 1u);
}

TEST_F(MarksClipboard, NothingHappensWithADraftOpenOrNothingSelected)
{
    const auto model = makeModel();
    const Annotation mark = highlight(Rect(0.1, 0.1, 0.2, 0.1));
    model->commitAnnotations({ mark });
    EXPECT_FALSE(model->copyMarks());
    EXPECT_FALSE(model->cutMarks());
    EXPECT_FALSE(model->duplicateSelection());
    EXPECT_FALSE(model->copiedMarksChangeCount());

    model->setSelectedID(mark.id);
    ASSERT_TRUE(model->copyMarks());
    // A mark is selected and the marks pasteboard is filled by now, so the open draft is the one
    // thing left that can cause the refusals below.
    model->setTextDraft(TextDraft { .point = { 0.5, 0.5 }, .text = QStringLiteral("typing") });
    EXPECT_FALSE(model->copyMarks());
    EXPECT_FALSE(model->cutMarks());
    EXPECT_FALSE(model->pasteMarks());
    EXPECT_FALSE(model->duplicateSelection());
    EXPECT_TRUE(model->textDraft());
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { mark });
}

TEST_F(MarksClipboard, CopiesAreNumberedAndPicturesSharedWithoutTheLayerLimit)
{
    const auto model = makeModel();
    std::vector<Annotation> marks { step({ 0.1, 0.1 }), step({ 0.2, 0.1 }) };
    model->commitAnnotations(marks);
    model->setSelectedID(model->annotations()[0].id);
    ASSERT_TRUE(model->duplicateSelection());
    EXPECT_EQ(model->annotations().back().number, 3) << "numbered by its place at the end";

    // Fills the model up to the limit through addImageLayer, so the paste and the duplicate below
    // start with no room left.
    for (int i = 0; i < EditorModel::imageLayerLimit; ++i)
        ASSERT_TRUE(model->addImageLayer(filledPicture(20, 20)));
    const Annotation layer = model->annotations().back();
    ASSERT_TRUE(model->copyMarks());
    ASSERT_TRUE(model->pasteMarks());
    ASSERT_TRUE(model->duplicateSelection());
    // The paste and the duplicate both go past the limit. They add marks but share the stored
    // picture, as the equal imageID shows.
    EXPECT_EQ(model->imageMarkCount(), EditorModel::imageLayerLimit + 2);
    EXPECT_EQ(model->annotations().back().imageID, layer.imageID);
    EXPECT_EQ(fixture.dialogs().beeps, 0);
}

}
