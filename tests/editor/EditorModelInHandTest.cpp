// Late answers (the accessibility walk's findings for a press made while it read, a picture that
// has loaded) wait for what the user has in hand: a mark being dragged, a text being typed.
#include "support/EditorFixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// What the walk finds under the shot: the sample interface and one address.
Capture walked()
{
    // The regions are fractions of the shot. With one sensitive region there should be one
    // redaction, which is why the hide case can expect a count of exactly 1.
    Capture capture = makeCapture(elementShot());
    capture.sensitive = { { SensitiveRegion::Kind::email, Rect(0.7, 0.9, 0.2, 0.03) } };
    return capture;
}

// The shot before the walk has reported.
Capture unread()
{
    // Built from walked() and then emptied, so the two captures differ only in their findings and
    // completeCapture() brings nothing else new.
    Capture capture = walked();
    capture.elements.clear();
    capture.sensitive.clear();
    return capture;
}

Annotation helloText()
{
    // The rectangle has no size: only its origin, 0.3 across and 0.6 down, is given here.
    Annotation text = Annotation::make(AnnotationKind::text, Rect(Point { 0.3, 0.6 }, Size {}), AnnotationColor::red);
    text.text = QStringLiteral("Hello");
    text.textStyle = TextStyle {};
    return text;
}

class EditorModelInHand : public testing::Test {
protected:
    // A window opened on the picture while the walk goes on, with a box to drag and a text to edit.
    void open()
    {
        // Each call replaces the model, so no mark, draft or pending answer carries over from the
        // previous pairing.
        model = fixture.makeModel(unread(), withBackground(false));
        // The box goes in first because the drag case reads it back with annotations().front().
        model->commitAnnotations({ moved, hello });
        model->awaitCapture();
    }
    int count(const std::function<bool(const Annotation&)>& which) const
    {
        return int(std::ranges::count_if(model->annotations(), which));
    }

    // Declared before the model, so it is destroyed after it.
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model;
    // Both marks are made once per test, so their ids stay the same through every open() and can
    // be used to find them again.
    const Annotation moved = box(Rect(0.3, 0.4, 0.1, 0.1));
    const Annotation hello = helloText();
};

}

TEST_F(EditorModelInHand, ALateAnswerWaitsForTheDragOrTheTextAndLandsOnce)
{
    // The frame that the click at (0.1, 0.85) should pick up. The box already on the picture has
    // another frame, so it isn't counted.
    const Rect okButton = sampleElements()[12].frame;
    struct Arrival {
        const char* name;
        std::function<void()> ask;    // while the walk reads
        std::function<void()> arrive; // once the user has taken something in hand
        std::function<int()> applied; // how many times its change shows
    };
    const std::vector<Arrival> arrivals {
        { "a Find & hide pressed while the walk read", [&] { model->hideSensitiveInfo(); },
            [&] { model->completeCapture(walked()); },
            [&] { return count([](const Annotation& mark) { return mark.kind == K::redact; }); } },
        { "an element clicked while the walk read",
            [&] {
                model->setTool(K::box);
                model->elementClick(MarkSpace::shot, { 0.1, 0.85 });
            },
            [&] { model->completeCapture(walked()); },
            [&] { return count([&](const Annotation& mark) { return mark.kind == K::box && mark.frame == okButton; }); } },
        { "a picture dropped",
            [&] {
                // The loader must be in place before the layer is added. It supplies a 100 by 100
                // picture itself, so no file called dropped.png is needed.
                model->layerPictureLoader = [](const LayerPictureSource&) { return std::optional(filledPicture(100, 100)); };
                model->addImageLayers({ QStringLiteral("dropped.png") });
            },
            [] { finishPictureLoads(); }, [&] { return model->imageMarkCount(); } },
    };
    struct InHand {
        const char* name;
        std::function<void()> take;
        std::function<void()> expectHeld;
        std::function<void()> end;
    };
    // Neither string equals "Hello", so a match on the exact text finds only what was typed in
    // this pairing.
    const QString typed = QStringLiteral("Hal"), retyped = QStringLiteral("Hel");
    const std::vector<InHand> inHand {
        { "a drag",
            [&] {
                model->setSelectedID(moved.id);
                // The press lands in the middle of the box, which spans 0.3 to 0.4 across and 0.4
                // to 0.5 down.
                ASSERT_TRUE(model->beginDrag(MarkSpace::shot, { 0.35, 0.45 }));
                model->continueDrag(Size { 0.1, 0 });
            },
            [&] { EXPECT_TRUE(model->moveStart()) << "the drag goes on"; },
            [&] {
                model->continueDrag(Size { 0.2, 0 });
                model->endDrag();
                // Offsets count from the press, not from the previous step: 0.3 + 0.2 gives 0.5,
                // where adding both steps would give 0.6.
                EXPECT_NEAR(model->annotations().front().frame.minX(), 0.5, 1e-9) << "the drag went all the way";
            } },
        { "a new text", [&] { model->setTextDraft(TextDraft { .point = { 0.6, 0.2 }, .text = typed }); },
            [&] {
                ASSERT_TRUE(model->textDraft()) << "the field is still open";
                EXPECT_EQ(model->textDraft()->text, typed);
            },
            [&] {
                model->commitTextDraft(true);
                EXPECT_EQ(count([&](const Annotation& mark) { return mark.text == typed; }), 1);
            } },
        { "a text edited in place",
            [&] {
                model->editTextMark(hello);
                // The open draft is copied and only its text changed, so it keeps the id of the
                // mark it replaces.
                TextDraft draft = *model->textDraft();
                draft.text = retyped;
                model->setTextDraft(draft);
            },
            [&] {
                ASSERT_TRUE(model->textDraft()) << "the field is still open";
                EXPECT_EQ(model->textDraft()->text, retyped);
                EXPECT_EQ(model->textDraft()->replacing, hello.id);
            },
            [&] {
                model->commitTextDraft(true);
                // Matching id and text together shows that the mark itself was changed, not that a
                // second one was added beside it.
                EXPECT_EQ(count([&](const Annotation& mark) { return mark.id == hello.id && mark.text == retyped; }), 1);
            } },
    };
    // Every arrival is paired with everything that can be in hand, nine pairings in all, and the
    // trace names the one that failed.
    for (const Arrival& arrival : arrivals) {
        for (const InHand& hand : inHand) {
            SCOPED_TRACE(std::string(arrival.name) + ", during " + hand.name);
            open();
            arrival.ask();
            hand.take();
            arrival.arrive();
            // Queued work gets its chance to run first, so a count of 0 means the change was held
            // back, not merely late.
            settle();
            hand.expectHeld();
            EXPECT_EQ(arrival.applied(), 0) << "not while the user has it in hand";

            hand.end();
            settle();
            finishPictureLoads();
            EXPECT_EQ(arrival.applied(), 1) << "once it has ended";
            EXPECT_FALSE(model->textDraft());
            // Another round with nothing new asked: a change still queued after being applied
            // would show up here as a second one.
            settle();
            EXPECT_EQ(arrival.applied(), 1);
        }
    }
}

}
