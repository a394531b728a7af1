/*
 * Checks what an editor model holds right after it is made, drawing on the capture, the stored
 * preferences and a frame style handed in. Table rows fill an EditorFixture, makeModel builds a
 * model from it, and the assertions read the model's getters. Preferences have to be written
 * before makeModel, because the tests look for their effect on a freshly made model. The fixture
 * also supplies the clock, so the copied state can run out without real waiting.
 */
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using Kind = Capture::Kind;
using Mode = WindowChrome::Mode;

TEST(EditorModelInit, FitsToTheWindowOnlyForWholeWindowsAndDisplaysWithAFrameAndAChrome)
{
    struct Case {
        Kind kind;
        WindowRelation relation;
        bool hasFrame;
        std::optional<Mode> chrome;
        bool fits;
    };
    // Stands for a capture that covers only part of a window. Its row expects no fit although a
    // frame is there and the chrome is unset.
    const WindowRelation part = WindowRelation::partOfWindow(QStringLiteral("Notes"));
    // The rows pin three conditions that must hold together: a frame, a chrome other than off, and
    // either a display or a whole window. A display with a frame fits with the chrome unset,
    // automatic or always, but not with off; an area fits with wholeWindow and not with none.
    const std::initializer_list<Case> cases {
        { Kind::display, WindowRelation::none(), true, std::nullopt, true },
        { Kind::display, WindowRelation::none(), true, Mode::automatic, true },
        { Kind::display, WindowRelation::none(), true, Mode::always, true },
        { Kind::display, WindowRelation::none(), true, Mode::off, false },
        { Kind::display, WindowRelation::none(), false, std::nullopt, false },
        { Kind::window, WindowRelation::wholeWindow(), true, std::nullopt, true },
        { Kind::area, WindowRelation::wholeWindow(), true, Mode::always, true },
        { Kind::area, WindowRelation::wholeWindow(), true, Mode::off, false },
        { Kind::window, part, true, std::nullopt, false },
        { Kind::area, WindowRelation::none(), true, std::nullopt, false },
        { Kind::window, WindowRelation::wholeWindow(), false, Mode::always, false },
    };
    EditorFixture fixture;
    for (const Case& c : cases) {
        CaptureSpec spec;
        spec.kind = c.kind;
        spec.relation = c.relation;
        if (c.hasFrame)
            spec.windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
        FrameStyle style;
        // An empty optional is passed on as it is, so an unset chrome is tested as a case of its
        // own and not as automatic.
        style.windowChrome = c.chrome;
        const auto model = fixture.makeModel(spec, style);
        EXPECT_EQ(model->fitToWindow(), c.fits) << rawValue(c.kind) << " frame " << c.hasFrame << " chrome "
                                               << (c.chrome ? rawValue(*c.chrome) : "nil");
    }
}

TEST(EditorModelInit, StartsFromTheDocumentedState)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    EXPECT_TRUE(model->annotations().empty());
    EXPECT_EQ(model->tool(), std::nullopt);
    EXPECT_EQ(model->color(), AnnotationColor::blue);
    EXPECT_EQ(model->weight(), StrokeWeight::medium);
    EXPECT_EQ(model->selectedID(), std::nullopt);
    // Opening puts the promise on the clipboard, and says so for a moment.
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::copied);
    // The fixture's clock is moved by hand: 1.6 seconds must be enough for the copied state to
    // fall back to idle.
    fixture.clock().advance(std::chrono::milliseconds(1600));
    EXPECT_EQ(model->copyState(), EditorModel::CopyState::idle);
    EXPECT_EQ(model->fitScale(), 1.0);
    EXPECT_EQ(model->mockup(), Mockup3D {});
    EXPECT_FALSE(model->deviceOn());
    EXPECT_EQ(model->live().tick(), 0);
    EXPECT_TRUE(model->undoStack().empty());
    // The shown shot is the capture itself until there is something to draw on it.
    EXPECT_EQ(model->rendered().cacheKey(), model->capture().image.cacheKey());
}

// Stored preferences come from outside: whatever cannot be read gives the default and stays stored.
TEST(EditorModelInit, ReadsEachPreferenceAndFallsBackOnAbsentOrGarbageValues)
{
    struct Case {
        const char* key;
        const char* valid;
        std::function<bool(const EditorModel&)> isDefault;
        std::function<bool(const EditorModel&)> isValid;
    };
    const std::vector<Case> cases {
        { "deviceKind", "tablet", [](auto& m) { return m.deviceKind() == DeviceFrame::Kind::laptop; },
            [](auto& m) { return m.deviceKind() == DeviceFrame::Kind::tablet; } },
        { "statusBarMode", "off", [](auto& m) { return m.statusBarMode() == DeviceFrame::StatusBarMode::automatic; },
            [](auto& m) { return m.statusBarMode() == DeviceFrame::StatusBarMode::off; } },
        { "showsInspector", "false", [](auto& m) { return m.showsInspector(); }, [](auto& m) { return !m.showsInspector(); } },
        { "curvedArrows", "true", [](auto& m) { return !m.curvedArrows(); }, [](auto& m) { return m.curvedArrows(); } },
        { "loupeStyle", R"({"look":"classic","shape":"rounded","placement":"inPlace"})",
            [](auto& m) { return m.loupeDefaults() == LoupeStyle {}; },
            [](auto& m) { return m.loupeDefaults().shape == LoupeStyle::Shape::rounded; } },
        { "popOutStyle", R"({"scale":1.3,"cornerRadius":4,"shadow":false,"dimsRest":false})",
            [](auto& m) { return m.popOutDefaults() == PopOutStyle {}; },
            [](auto& m) { return m.popOutDefaults().scale == 1.3; } },
        { "exportOptions",
            R"({"format":"jpeg","retina":false,"quality":60,"keepTransparency":false,"folder":"downloads"})",
            [](auto& m) { return m.exportOptions() == ExportOptions {}; },
            [](auto& m) { return m.exportOptions().quality == 60; } },
        { "frameStyle", nullptr, [](auto& m) { return m.style() == FrameStyle {}; }, nullptr },
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        {
            EditorFixture fixture;
            EXPECT_TRUE(c.isDefault(*fixture.makeModel())) << c.key << " absent";
        }
        // The texts fail in different ways: broken JSON, a wrong capital for a name stored as
        // tablet, a number where a name, flag or object is wanted, and no text. A new fixture for
        // each keeps one value from reaching the next model.
        for (const char* garbage : { "{not json", "Tablet", "42", "" }) {
            EditorFixture fixture;
            fixture.preferences().setString(key, QString::fromLatin1(garbage));
            EXPECT_TRUE(c.isDefault(*fixture.makeModel())) << c.key << " = " << garbage;
            EXPECT_EQ(fixture.preferences().stringValue(key), QString::fromLatin1(garbage)) << c.key;
        }
        // The frameStyle row has no valid text and skips this block, which also keeps its empty
        // isValid from being called; an empty std::function throws when called. A stored style is
        // read back in the next test.
        if (c.valid) {
            EditorFixture fixture;
            fixture.preferences().setString(key, QString::fromLatin1(c.valid));
            EXPECT_TRUE(c.isValid(*fixture.makeModel())) << c.key << " = " << c.valid;
        }
    }
}

TEST(EditorModelInit, ReadsTheRememberedFrameStyleUnlessOneIsGiven)
{
    EditorFixture fixture;
    FrameStyle stored;
    stored.padding = FrameStyle::Padding::large;
    stored.backgroundOn = false;
    FrameStyle::save(stored, fixture.preferences());
    EXPECT_EQ(fixture.makeModel()->style(), stored);
    FrameStyle given;
    given.shadowAmount = 20;
    // The given style replaces the stored one as a whole. The comparison covers the full struct,
    // so taking the shadow from the argument and the padding from the preferences would fail.
    EXPECT_EQ(fixture.makeModel(CaptureSpec {}, given)->style(), given);
}

}

}
