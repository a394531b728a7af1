/*
 * Checks how the editor model presents a shot, through device frames, tilt and shot size, and how
 * it covers, deletes and displays marks. Most tests run a table of cases and build a new model for
 * each, so no case sees another's state; the shot size test reuses one model on purpose. They call
 * the model as the editor would, then read back its state, its notice or result text, and its undo
 * depth. The device tests share shotOf(), which turns sizes in points into a capture and can crop
 * it to a window.
 */
#include "model/DeviceFrameNotices.h"
#include "support/EditorFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;
using Device = DeviceFrame::Kind;

// A shot of that many points at density 2, cropped to the window frame when one is given.
std::unique_ptr<EditorModel> shotOf(EditorFixture& fixture, Size points, std::optional<Rect> window = std::nullopt)
{
    // Two pixels to a point in each direction: 390 by 844 points become 780 by 1688 pixels.
    CaptureSpec spec { .pixels = QSize(int(points.width * 2), int(points.height * 2)) };
    // The window frame is part of the capture, but the crop to it is a setting of the finished
    // model, so it is switched on afterwards.
    spec.windowFrame = window;
    auto model = fixture.makeModel(spec, withBackground(true));
    if (window)
        model->setFitToWindow(true);
    return model;
}

// Makes the same kind of mark that hiding sensitive information adds, so it can stand as a cover
// made earlier.
Annotation sensitiveCover(Rect frame) { return Annotation::make(K::redact, frame, AnnotationColor::black); }

}

TEST(EditorModelDevice, TheScreenshotsFrameMustSuitTheShotAsCropped)
{
    struct Case {
        const char* name;
        Size points;
        std::optional<Rect> window;
        Device kind;
        bool fits;
    };
    // The crop keeps 0.3 of the width: 480 by 1000 points, a ratio of 0.48, which suits a phone.
    // The same shot uncropped has a ratio of 1.6 and suits a laptop.
    for (const Case& c : std::initializer_list<Case> {
             { "a phone shot in a phone", { 390, 844 }, std::nullopt, Device::phone, true },
             { "a phone shot in a laptop", { 390, 844 }, std::nullopt, Device::laptop, false },
             { "a wide shot cropped to a strip is a phone", { 1600, 1000 }, Rect(0, 0, 0.3, 1), Device::phone, true },
             { "and no laptop", { 1600, 1000 }, Rect(0, 0, 0.3, 1), Device::laptop, false },
             { "uncropped it is a laptop", { 1600, 1000 }, std::nullopt, Device::laptop, true },
         }) {
        EditorFixture fixture;
        auto model = shotOf(fixture, c.points, c.window);
        // A refused choice must leave this kind in place, keep the frame off and show the sentence
        // for the kind that was asked for.
        const Device before = model->deviceKind();
        EXPECT_EQ(model->chooseDevice(c.kind), c.fits) << c.name;
        EXPECT_EQ(model->deviceOn(), c.fits) << c.name;
        EXPECT_EQ(model->deviceKind(), c.fits ? c.kind : before) << c.name;
        EXPECT_EQ(model->notice(), c.fits ? std::nullopt : std::optional(QString::fromUtf8(deviceMismatchSentence(c.kind))))
            << c.name;
    }
}

TEST(EditorModelDevice, OnlyAPhoneFramedShotTallerThanTheScreenScrolls)
{
    struct Case {
        const char* name;
        Size points;
        std::optional<Device> device;
        bool scrolls;
    };
    // A page of 390 by 2400 points is about six times as tall as wide, far longer than a phone's
    // screen. The same page without a frame does not scroll.
    for (const Case& c : std::initializer_list<Case> {
             { "no frame", { 390, 2400 }, std::nullopt, false },
             { "a long page in a phone", { 390, 2400 }, Device::phone, true },
             { "a laptop", { 1600, 1000 }, Device::laptop, false },
             { "a tablet", { 1000, 1400 }, Device::tablet, false },
         }) {
        EditorFixture fixture;
        auto model = shotOf(fixture, c.points);
        if (c.device) {
            // If the device were refused, the check below would say nothing about that frame, so
            // the test stops here.
            ASSERT_TRUE(model->chooseDevice(*c.device)) << c.name;
        }
        EXPECT_EQ(model->canScrollPhone(), c.scrolls) << c.name;
    }
}

TEST(EditorModelMockup, TurningTheTiltOnTurnsTheBackgroundOn)
{
    EditorFixture fixture;
    auto model = fixture.makeModel(CaptureSpec {}, withBackground(false));
    Mockup3D tilt = model->mockup();
    tilt.on = true;
    model->setMockup(tilt);
    EXPECT_TRUE(model->style().backgroundOn);

    FrameStyle off = model->style();
    off.backgroundOn = false;
    model->setStyle(off);
    // The tilt is still on in this copy and only an angle changes, so the background that was just
    // switched off must stay off.
    tilt.tiltX = 20;
    model->setMockup(tilt);
    EXPECT_FALSE(model->style().backgroundOn) << "only switching it on does";
    tilt.on = false;
    model->setMockup(tilt);
    EXPECT_FALSE(model->style().backgroundOn);

    // An assignment of the same value runs nothing: the open draft stays open. A change ends it.
    model->setTextDraft(TextDraft { .point = { 0.2, 0.2 }, .text = QStringLiteral("note") });
    model->setMockup(tilt);
    EXPECT_TRUE(model->textDraft());
    // The tilt is off by now, yet a changed angle still counts as a change. It ends the draft, and
    // the text becomes a mark.
    tilt.angleY = 5;
    model->setMockup(tilt);
    EXPECT_FALSE(model->textDraft());
    EXPECT_EQ(model->annotations().size(), 1u);
    // The one undo step belongs to the committed text; the four tilt changes before it added none.
    EXPECT_TRUE(model->undoStack().size() == 1u) << "the tilt itself is not undone";
}

TEST(EditorModelMockup, ResetRestoresTheAnglesAndKeepsTheSwitch)
{
    for (const bool on : { false, true }) {
        EditorFixture fixture;
        auto model = fixture.makeModel();
        model->setMockup(Mockup3D { .on = on, .perspective = 80, .tiltX = 30, .angleY = 10, .rotateZ = 4 });
        model->resetMockup();
        // The expected value sets only the switch, so each angle and the perspective must be back
        // at its default.
        EXPECT_EQ(model->mockup(), (Mockup3D { .on = on })) << on;
    }
}

TEST(EditorModelShotSize, TheFractionIsHeldWithinAQuarterAndFullSize)
{
    EditorFixture fixture;
    auto model = fixture.makeModel(CaptureSpec {}, withBackground(true));
    struct Case {
        double fraction;
        std::optional<double> stored;
    };
    // 0.1 is raised to 0.25, while 0.996 and 1 count as full size and are stored as no value.
    // 0.995 is still kept as it is, so the switch to full size lies just above it.
    for (const auto& [fraction, stored] :
         std::initializer_list<Case> { { 0.1, 0.25 }, { 0.996, std::nullopt }, { 0.5, 0.5 }, { 1, std::nullopt }, { 0.995, 0.995 } }) {
        model->setShotSize(fraction);
        EXPECT_EQ(model->style().shotSize, stored) << fraction;
    }
    // A fraction above 1 is held to full size too, and this leaves the model with no stored value
    // for the check that follows.
    model->setShotSize(2);
    EXPECT_EQ(model->style().shotSize, std::nullopt);
    QSignalSpy changes(model.get(), &EditorModel::changed);
    // Both 1 and 0.999 come out as no value, which is what is stored already, so neither sends a
    // signal.
    model->setShotSize(1);
    model->setShotSize(0.999);
    EXPECT_EQ(changes.count(), 0) << "a repeat does nothing";
}

TEST(EditorModelPrivacy, SensitiveRegionsAreCoveredOnceAndTheResultSaysSo)
{
    struct Case {
        const char* name;
        std::vector<Rect> regions;
        std::vector<Annotation> marks;
        int added;
        const char* result;
    };
    const Rect mail1(0.1, 0.1, 0.2, 0.03), mail2(0.1, 0.5, 0.25, 0.03);
    // The first cover spans 0.09 to 0.31 across and 0.09 to 0.14 down, and so contains the first
    // region, 0.1 to 0.3 by 0.1 to 0.13. The second cover contains the second region in the same
    // way. A region inside a cover is not covered again.
    for (const Case& c : std::initializer_list<Case> {
             { "two addresses", { mail1, mail2 }, {}, 2, "Hid 2 items." },
             { "one of them covered already", { mail1, mail2 }, { sensitiveCover(Rect(0.09, 0.09, 0.22, 0.05)) }, 1,
                 "Hid 1 item." },
             { "both covered", { mail1, mail2 },
                 { sensitiveCover(Rect(0.09, 0.09, 0.22, 0.05)), sensitiveCover(Rect(0.09, 0.49, 0.27, 0.05)) }, 0,
                 "Already hidden." },
             { "nothing found", {}, {}, 0, "Nothing found." },
         }) {
        EditorFixture fixture;
        Capture capture = makeCapture({ .pixels = { 2000, 1000 } });
        // The regions belong to the capture, so they are added before the model is made from it.
        for (const Rect& region : c.regions)
            capture.sensitive.push_back({ SensitiveRegion::Kind::email, region });
        auto model = fixture.makeModel(capture, withBackground(false));
        model->commitAnnotations(c.marks);
        // Counted after the earlier covers are committed, so that their own undo step is not
        // mistaken for the new one.
        const std::size_t entries = model->undoStack().size();
        model->hideSensitiveInfo();
        EXPECT_EQ(model->privacyResult(), QString::fromLatin1(c.result)) << c.name;
        EXPECT_EQ(model->annotations().size(), c.marks.size() + std::size_t(c.added)) << c.name;
        // All new covers share one undo step: two regions add two marks but one entry, and nothing
        // to hide adds no entry.
        EXPECT_EQ(model->undoStack().size(), entries + (c.added ? 1 : 0)) << c.name;
        EXPECT_FALSE(model->selectedID()) << c.name << ": the new marks are not selected";
        // New marks are appended, so those past the earlier covers are the ones just made.
        for (std::size_t i = c.marks.size(); i < model->annotations().size(); ++i)
            EXPECT_EQ(model->annotations()[i].kind, K::redact) << c.name;
        if (c.added) {
            // The covers from the first run now count as cover, so a second run adds neither marks
            // nor an undo step.
            model->hideSensitiveInfo();
            EXPECT_EQ(model->privacyResult(), QStringLiteral("Already hidden.")) << c.name << ", again";
            EXPECT_EQ(model->undoStack().size(), entries + 1) << c.name;
        }
    }
}

TEST(EditorModelDelete, TheSelectionGoesElseTheLastMark)
{
    EditorFixture fixture;
    auto model = fixture.makeModel(CaptureSpec {}, withBackground(true));
    const Annotation arrow = Annotation::make(K::arrow, Rect(0.1, 0.1, 0.2, 0.2), AnnotationColor::red);
    const Annotation frame = box(Rect(0.4, 0.4, 0.1, 0.1));
    Annotation words = Annotation::make(K::text, Rect(0.6, 0.6, 0, 0), AnnotationColor::red);
    words.text = QStringLiteral("hello");
    model->commitAnnotations({ arrow, frame, words });

    // Nothing is selected, so the last mark in the list goes.
    model->deleteSelection();
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { arrow, frame }));
    model->undo();
    EXPECT_EQ(model->annotations().back().id, words.id);

    model->setSelectedID(arrow.id);
    // The selected mark goes although it is first in the list, and the selection is cleared with
    // it, so no id of a deleted mark is left behind.
    model->deleteSelection();
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { frame, words }));
    EXPECT_FALSE(model->selectedID());

    // With the shot selected, the fallback to the last mark must not apply, or a mark nobody chose
    // would vanish.
    model->setShotSelected(true);
    model->deleteSelection();
    EXPECT_EQ(model->annotations().size(), 2u) << "not while the shot is selected";

    auto empty = fixture.makeModel();
    empty->deleteSelection();
    // With no marks there is nothing to delete, and no empty undo step may be left.
    EXPECT_TRUE(empty->undoStack().empty());
}

TEST(EditorModelDisplayedMarks, TheTextUnderEditingIsHiddenUntilItsEditEnds)
{
    EditorFixture fixture;
    auto model = fixture.makeModel();
    const Annotation frame = box(Rect(0.4, 0.4, 0.1, 0.1));
    Annotation words = Annotation::make(K::text, Rect(0.6, 0.6, 0, 0), AnnotationColor::red);
    words.text = QStringLiteral("hello");
    model->commitAnnotations({ frame, words });
    // The draft stands in for the mark while it is edited; showing both would draw the text twice.
    model->editTextMark(words);
    EXPECT_EQ(model->displayedMarks(), std::vector<Annotation> { frame });
    // The draft is copied, changed and set back as a whole. Reading it this way needs the edit to
    // be open.
    TextDraft draft = *model->textDraft();
    draft.text = QStringLiteral("hello there");
    model->setTextDraft(draft);
    model->commitTextDraft(false);
    ASSERT_EQ(model->displayedMarks().size(), 2u);
    // The mark returns at its old place in the list with the new text, and no second mark is
    // added.
    EXPECT_EQ(model->displayedMarks()[1].text, QStringLiteral("hello there"));
}

}
