/*
 * Runs the operations that act on the picture as a whole, such as clearing, background, crop,
 * device frame and tilt, and checks the edit state and the exact messages. Each operation is
 * written as JSON text, wrapped in a list of one and applied to the fixture's state. That state
 * carries over from call to call within a test, so the order of the calls matters, while each test
 * starts with a new fixture. Refused operations take the same path and must leave the state as it
 * was.
 */
#include "support/OperationFixtures.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "render/ImageLayerStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels, 1000 × 500 points, with two sensitive regions.
class WholePicture : public ::testing::Test {
protected:
    // A changeable copy of the const capture, shared with the operations: tests alter its regions,
    // window frame or image later and expect the next operation to see that. It must stay declared
    // before the two members below, which are built from it in declaration order.
    std::shared_ptr<Capture> made = [] {
        auto capture = std::make_shared<Capture>(*captureWithElements(2000, 1000, { Rect(0.1, 0.1, 0.2, 0.2) }));
        capture->sensitive = { SensitiveRegion { .kind = SensitiveRegion::Kind::email, .frame = Rect(0.1, 0.1, 0.2, 0.05) },
            SensitiveRegion { .kind = SensitiveRegion::Kind::secret, .frame = Rect(0.5, 0.5, 0.2, 0.05) } };
        return capture;
    }();
    MCPOperations operations = operationsOn(made);
    EditState state = plainState(*made);

    // The one result of one operation; the state keeps what it did.
    MCPOperationResult apply(const char* operation)
    {
        const std::string list = std::string("[") + operation + "]";
        // at(0) throws when no result came back, so the test fails instead of reading past the
        // end.
        return applyText(operations, list.c_str(), state).at(0);
    }
    // Compares the whole state before and after, so a refusal that had already changed some field
    // is caught. A missing message counts as empty text and shows up as a plain mismatch.
    void expectFailure(const char* operation, const std::string& message)
    {
        const EditState before = state;
        const MCPOperationResult result = apply(operation);
        EXPECT_FALSE(result.ok) << operation;
        EXPECT_EQ(result.message.value_or(""), message) << operation;
        EXPECT_EQ(state, before) << operation;
    }
};

}

TEST_F(WholePicture, RemoveTakesAttachedMarksAlongAndClearReadsItsOwnLayer)
{
    // The final layout moves the attached highlight onto its text, so marks are told by id.
    const auto ids = [](const std::vector<Annotation>& marks) {
        std::vector<QUuid> result;
        for (const Annotation& mark : marks)
            result.push_back(mark.id);
        return result;
    };
    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), AnnotationColor::blue);
    text.text = QStringLiteral("Hello");
    Annotation highlight = Annotation::make(AnnotationKind::highlight, Rect(0.2, 0.2, 0.1, 0.05), AnnotationColor::blue);
    highlight.attachedTo = text.id;
    Annotation onCanvas = Annotation::make(AnnotationKind::box, Rect(0.1, 0.1, 0.1, 0.1), AnnotationColor::blue);
    onCanvas.onCanvas = true;
    Annotation onShot = Annotation::make(AnnotationKind::box, Rect(0.5, 0.5, 0.1, 0.1), AnnotationColor::blue);
    // The order matters: the expected id lists below name the survivors in this same order.
    const std::vector<Annotation> marks { onShot, text, highlight, onCanvas };

    state.annotations = marks;
    const std::string id = markIDText(text.id);
    // The first eight characters of the id are enough to find the mark, and the result gives back
    // the full id. Removing the text must also take the highlight attached to it.
    const MCPOperationResult removed = apply(("{\"op\": \"delete\", \"mark_id\": \"" + id.substr(0, 8) + "\"}").c_str());
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.markID, id);
    EXPECT_EQ(ids(state.annotations), ids({ onShot, onCanvas }));
    expectFailure(R"({"op": "remove", "mark_id": "abc"})", "No mark abc.");

    struct Case { const char* operation; std::vector<Annotation> left; };
    // Without a layer everything goes. "background" clears the marks on the canvas, while "canvas"
    // and "Background" clear those on the shot and leave onCanvas. That differs from parseLayer,
    // which reads "canvas" as the background and refuses a capital B.
    for (const auto& [operation, left] : std::initializer_list<Case> {
             { R"({"op": "clear"})", {} },
             { R"({"op": "clear", "layer": "background"})", { onShot, text, highlight } },
             { R"({"op": "clear", "layer": "canvas"})", { onCanvas } },
             { R"({"op": "clear", "layer": "Background"})", { onCanvas } },
         }) {
        // Each case needs the full set again, as the one before has cleared some of it.
        state.annotations = marks;
        EXPECT_TRUE(apply(operation).ok) << operation;
        EXPECT_EQ(ids(state.annotations), ids(left)) << operation;
    }
}

TEST_F(WholePicture, HideSensitiveCoversEachRegionOnce)
{
    const MCPOperationResult first = apply(R"({"op": "hide_sensitive"})");
    EXPECT_EQ(first.message, "Hid 2 place(s).");
    ASSERT_EQ(state.annotations.size(), 2u);
    EXPECT_EQ(state.annotations[0].kind, AnnotationKind::redact);
    EXPECT_EQ(state.annotations[0].color, AnnotationColor::blue);
    // Grown by 2 points on every side.
    EXPECT_NEAR(state.annotations[0].frame.origin.x, 0.1 - 2.0 / 1000, 1e-12);
    // Both regions are already covered by the first run, so nothing is added and the count is 0.
    EXPECT_EQ(apply(R"({"op": "hide_sensitive"})").message, "Hid 0 place(s).");
    EXPECT_EQ(state.annotations.size(), 2u);

    // An empty region list gets its own message, distinct from regions that are all covered
    // already.
    made->sensitive.clear();
    EXPECT_EQ(apply(R"({"op": "hide_sensitive"})").message, "No sensitive text was found by Accessibility.");
}

TEST_F(WholePicture, BackgroundChoosesTheFirstPresentField)
{
    // Looks the position up by name, so that the cases don't depend on the order of the presets.
    // Gives -1 when no preset has the name.
    const auto gradientIndex = [](std::string_view name) {
        const auto& presets = FrameStyle::gradientPresets();
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == QString::fromUtf8(name.data(), qsizetype(name.size())))
                return int(i);
        return -1;
    };
    struct Case { const char* operation; FrameStyle::Kind kind; int index; };
    // Preset names match in any case and may lead to a gradient, a plain colour or an image. A
    // preset comes before a colour: "graphite" with "#000000" picks colour 4, not a custom one. A
    // space before a hex colour is accepted, and "nope" in a gradient is passed over, which leaves
    // red and blue.
    for (const auto& [operation, kind, index] : std::initializer_list<Case> {
             { R"({"op": "background", "preset": "mint"})", FrameStyle::Kind::gradient, gradientIndex("Mint") },
             { R"({"op": "background", "preset": "SKY"})", FrameStyle::Kind::gradient, gradientIndex("Sky") },
             { R"({"op": "background", "preset": "peach"})", FrameStyle::Kind::gradient, gradientIndex("Peach") },
             { R"({"op": "background", "preset": "slate"})", FrameStyle::Kind::gradient, gradientIndex("Slate") },
             { R"({"op": "background", "preset": "graphite", "color": "#000000"})", FrameStyle::Kind::color, 4 },
             { R"({"op": "background", "preset": "Aurora"})", FrameStyle::Kind::image, 2 },
             { R"({"op": "background", "color": " #102030"})", FrameStyle::Kind::color, FrameStyle::customIndex },
             { R"({"op": "background", "gradient": ["#ff0000", "nope", "#0000FF"]})", FrameStyle::Kind::gradient, FrameStyle::customIndex },
         }) {
        // Starts each case afresh, so that no kind or index is left over from the one before.
        state = plainState(*made);
        ASSERT_TRUE(apply(operation).ok) << operation;
        EXPECT_TRUE(state.style.backgroundOn) << operation;
        EXPECT_EQ(state.style.kind, kind) << operation;
        // Each kind keeps its own index, so the one to compare depends on the kind expected.
        const int chosen = kind == FrameStyle::Kind::gradient ? state.style.gradientIndex
            : kind == FrameStyle::Kind::color                ? state.style.colorIndex
                                                             : state.style.imageIndex;
        EXPECT_EQ(chosen, index) << operation;
    }
    // Reads what the last case left in the state, so the gradient case has to stay at the end of
    // the table.
    EXPECT_EQ(state.style.customGradient, (std::vector<RGB> { RGB::fromHexValue(0xFF0000), RGB::fromHexValue(0x0000FF) }));

    // Switching off wins: "enabled": false beats a preset, and the value "none" beats "enabled":
    // true. The background is turned on before each call so that the change shows.
    state.style.backgroundOn = true;
    EXPECT_TRUE(apply(R"({"op": "background", "enabled": false, "preset": "Mint"})").ok);
    EXPECT_FALSE(state.style.backgroundOn);
    state.style.backgroundOn = true;
    EXPECT_TRUE(apply(R"({"op": "background", "enabled": true, "value": "none"})").ok);
    EXPECT_FALSE(state.style.backgroundOn);

    // A failure after the background was switched on leaves it off.
    expectFailure(R"({"op": "background", "color": "red"})", "background colour: \"#RRGGBB\".");
    expectFailure(R"({"op": "background", "preset": "Teal"})", "No background preset \"Teal\" (see pixoranda_status for the list).");
    // One colour is too few, whereas the three entries in the table passed because two of them
    // were readable.
    expectFailure(R"({"op": "background", "gradient": ["#ff0000"]})", "background gradient: two \"#RRGGBB\" colours.");

    // As a side field of background, an unknown padding is ignored and the old one stays. The
    // padding operation itself refuses the same word.
    state.style.padding = FrameStyle::Padding::small;
    EXPECT_TRUE(apply(R"({"op": "background", "padding": "huge"})").ok);
    EXPECT_EQ(state.style.padding, FrameStyle::Padding::small);
    EXPECT_TRUE(apply(R"({"op": "background", "padding": "large"})").ok);
    EXPECT_EQ(state.style.padding, FrameStyle::Padding::large);
    expectFailure(R"({"op": "padding", "value": "huge"})", "padding needs \"value\": small, medium or large.");
    // The padding operation also reads "size", and it switches the background on; hence it is
    // turned off first.
    state.style.backgroundOn = false;
    EXPECT_TRUE(apply(R"({"op": "padding", "size": "medium"})").ok);
    EXPECT_EQ(state.style.padding, FrameStyle::Padding::medium);
    EXPECT_TRUE(state.style.backgroundOn);
}

TEST_F(WholePicture, ShotSizesArePercentagesAboveOneAndKeepTheirLimits)
{
    // An empty size means as large as fits, which is what 1 and 100 both give.
    struct Case { const char* operation; std::optional<double> size; std::optional<std::string> note; };
    // Larger values are percentages: 50 becomes 0.5, and 10 becomes 0.1, which is raised to 0.25
    // with a note. 0.996 counts as full size. So does 1.0001, which as a percentage would have
    // ended at the smallest size with a note.
    for (const auto& [operation, size, note] : std::initializer_list<Case> {
             { R"({"op": "shot_size", "value": 50})", 0.5, std::nullopt },
             { R"({"op": "shot_size", "value": 100})", std::nullopt, std::nullopt },
             { R"({"op": "shot_size", "size": 1})", std::nullopt, std::nullopt },
             { R"({"op": "shot_size", "value": 0.1})", 0.25, "Kept at the smallest size, 25%." },
             { R"({"op": "shot_size", "value": 10})", 0.25, "Kept at the smallest size, 25%." },
             { R"({"op": "shot_size", "value": 0.996})", std::nullopt, std::nullopt },
             { R"({"op": "shot_size", "value": 1.0001})", std::nullopt, std::nullopt },
         }) {
        // Starts from 0.7 with the background off, so that an empty size and a background that is
        // on can only come from the operation.
        state.style.shotSize = 0.7;
        state.style.backgroundOn = false;
        const MCPOperationResult result = apply(operation);
        EXPECT_TRUE(result.ok) << operation;
        EXPECT_EQ(state.style.shotSize, size) << operation;
        EXPECT_EQ(result.message, note) << operation;
        EXPECT_TRUE(state.style.backgroundOn) << operation;
    }
    expectFailure(R"({"op": "shot_size"})", "shot_size needs \"value\": 0.25\u20131 (1 is as large as fits).");
}

TEST_F(WholePicture, ShadowsWindowFramesFittingAndBalance)
{
    state.style.backgroundOn = true;
    // An amount outranks "enabled": the shadow is on afterwards although the operation said false.
    // 150 is cut to 100.
    EXPECT_EQ(apply(R"({"op": "shadow", "enabled": false, "amount": 150})").message, std::nullopt);
    EXPECT_EQ(state.style.shadowAmount, 100);
    EXPECT_TRUE(state.style.shadowOn);
    // With the background off the operation still works, cutting -5 to 0, but adds a note that the
    // shadow won't show.
    state.style.backgroundOn = false;
    EXPECT_EQ(apply(R"({"op": "shadow", "amount": -5})").message, "Shadows show only with a background.");
    EXPECT_EQ(state.style.shadowAmount, 0);
    EXPECT_TRUE(apply(R"({"op": "shadow", "enabled": false})").ok);
    EXPECT_FALSE(state.style.shadowOn);

    // Unlike padding and shot_size, this leaves the background off. The value must match exactly,
    // so "Off" is refused.
    EXPECT_TRUE(apply(R"({"op": "window_frame", "value": "always"})").ok);
    EXPECT_EQ(state.style.windowChrome, WindowChrome::Mode::always);
    EXPECT_FALSE(state.style.backgroundOn);
    expectFailure(R"({"op": "window_frame", "value": "Off"})", "window_frame needs \"value\": auto, always or off.");
    expectFailure(R"({"op": "window_frame"})", "window_frame needs \"value\": auto, always or off.");

    // Must run before the window frame is set on the capture in the next line.
    expectFailure(R"({"op": "fit_to_window"})", "This capture has no app window to fit to.");
    made->windowFrame = Rect(0.1, 0.1, 0.8, 0.8);
    state.customCrop = Rect(0.2, 0.2, 0.3, 0.3);
    EXPECT_TRUE(apply(R"({"op": "fit_to_window"})").ok);
    EXPECT_TRUE(state.fitToWindow);
    EXPECT_EQ(state.customCrop, std::nullopt);
    // Set again because the first call cleared it. Turning the fit off drops a custom crop just as
    // turning it on does.
    state.customCrop = Rect(0.2, 0.2, 0.3, 0.3);
    EXPECT_TRUE(apply(R"({"op": "fit_to_window", "enabled": false})").ok);
    EXPECT_FALSE(state.fitToWindow);
    EXPECT_EQ(state.customCrop, std::nullopt);

    EXPECT_TRUE(apply(R"({"op": "auto_balance", "enabled": false})").ok);
    EXPECT_FALSE(state.style.autoBalance);
    // Without "enabled" the operation switches the balance on.
    EXPECT_TRUE(apply(R"({"op": "auto_balance"})").ok);
    EXPECT_TRUE(state.style.autoBalance);
}

TEST_F(WholePicture, CropsAreClippedToTheShotAndAtLeast20PixelsEachWay)
{
    struct Case { const char* operation; Rect crop; };
    // Rects and points are in pixels, margins in points. In the first case the square runs from
    // 460 to 540 and from 210 to 290 points, which over 1000 × 500 gives 0.46, 0.42, 0.08 and
    // 0.16. At the corner only 40 of the 80 points stay inside. The rect at 1800, 800 keeps 200 ×
    // 200 pixels, or 0.1 × 0.2, and its layer makes no difference.
    for (const auto& [operation, crop] : std::initializer_list<Case> {
             // 40 points each way round the point (500, 250): an 80-point square.
             { R"({"op": "crop", "target": {"point": [1000, 500]}, "margin": 40})", Rect(0.46, 0.42, 0.08, 0.16) },
             { R"({"op": "crop", "point": [0, 0], "margin": 40})", Rect(0, 0, 0.04, 0.08) },
             { R"({"op": "crop", "layer": "background", "rect": [1800, 800, 400, 400]})", Rect(0.9, 0.8, 0.1, 0.2) },
             { R"({"op": "crop", "target": {"element": 0}})", Rect(0.1, 0.1, 0.2, 0.2) },
         }) {
        // Turned on for each case to show that a crop switches it off.
        state.fitToWindow = true;
        ASSERT_TRUE(apply(operation).ok) << operation;
        // Stops here when there is no crop, as the lines below read through the optional.
        ASSERT_TRUE(state.customCrop) << operation;
        EXPECT_NEAR(state.customCrop->origin.x, crop.origin.x, 1e-12) << operation;
        EXPECT_NEAR(state.customCrop->origin.y, crop.origin.y, 1e-12) << operation;
        EXPECT_NEAR(state.customCrop->size.width, crop.size.width, 1e-12) << operation;
        EXPECT_NEAR(state.customCrop->size.height, crop.size.height, 1e-12) << operation;
        EXPECT_FALSE(state.fitToWindow) << operation;
    }
    // A point without a margin has no area, a rect that starts at 2100 has nothing left inside the
    // 2000 pixels, and 19 pixels is one short of the limit.
    expectFailure(R"({"op": "crop", "target": {"point": [1000, 500]}})", "crop: the area is too small.");
    expectFailure(R"({"op": "crop", "rect": [2100, 0, 400, 400]})", "crop: the area is too small.");
    expectFailure(R"({"op": "crop", "rect": [0, 0, 19, 400]})", "crop: the area is too small.");
    expectFailure(R"({"op": "crop", "point": [0, 0], "margin": 1e300})", "margin: the number is out of range.");
    // Exactly 20 pixels each way still passes, and it leaves a crop for "none" to remove.
    EXPECT_TRUE(apply(R"({"op": "crop", "rect": [0, 0, 20, 20]})").ok);
    EXPECT_TRUE(apply(R"({"op": "crop", "value": "none"})").ok);
    EXPECT_EQ(state.customCrop, std::nullopt);
}

TEST_F(WholePicture, DevicesMustFitTheCroppedShot)
{
    const std::string laptopRefusal = "MacBook frame needs a desktop screenshot. Use iPhone for phone screenshots.";
    const std::string phoneRefusal = "iPhone frame needs a mobile screenshot. Capture your phone with iPhone Mirroring or "
                                     "the iOS Simulator, or open a phone screenshot.";
    // A device is set first, so that the operation without a value visibly takes it away.
    state.device = DeviceFrame::Kind::laptop;
    EXPECT_TRUE(apply(R"({"op": "device"})").ok);
    EXPECT_EQ(state.device, std::nullopt);

    // A 1440 × 900 point shot.
    made->image = QImage(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    // Image and rect change together to keep two pixels to the point: 2880 / 1440 = 2. The
    // refusals below quote the size in points.
    made->rect = Rect(0, 0, 1440, 900);
    expectFailure(R"({"op": "device", "value": "phone"})", phoneRefusal + " This shot is 1440\u00D7900 pt; use \"laptop\".");
    expectFailure(R"({"op": "device", "value": "watch"})", "device: laptop, phone, tablet or none.");
    // The ranges of scroll and status bar are checked for a laptop too, although both messages
    // speak of the iPhone.
    expectFailure(R"({"op": "device", "value": "laptop", "scroll": 2})",
        "scroll: 0 (top) to 1 (bottom), for a shot taller than the iPhone's screen.");
    expectFailure(R"({"op": "device", "value": "laptop", "status_bar": "dark"})", "status_bar: auto, on or off (iPhone).");
    // Every refusal above left the state alone, so the four values checked next come from this one
    // call. The laptop stores the scroll and the status bar mode as well.
    EXPECT_TRUE(apply(R"({"op": "device", "value": "laptop", "status_bar": "off", "scroll": 0.5})").ok);
    EXPECT_EQ(state.device, DeviceFrame::Kind::laptop);
    EXPECT_EQ(state.statusBarMode, DeviceFrame::StatusBarMode::off);
    EXPECT_EQ(state.phoneScroll, 0.5);
    EXPECT_TRUE(state.style.backgroundOn);

    // Cropped to a tall strip the laptop no longer fits, and its refusal comes before the scroll's.
    state.customCrop = Rect(0, 0, 0.1, 1);
    // The crop decides, not the full shot: 0.1 of 1440 points is 144 wide at the full 900 high,
    // which calls for a phone.
    expectFailure(R"({"op": "device", "value": "laptop", "scroll": 2})",
        laptopRefusal + " This shot is 144\u00D7900 pt; use \"phone\".");

    ImageLayerStyle style;
    const QImage phone(1170, 2532, QImage::Format_ARGB32_Premultiplied);
    // Called directly, parseDevice takes the name from "device" instead of "value", judges the
    // picture it is given and writes into the layer style.
    MCPOperations::parseDevice(Json::parse(R"({"device": "phone", "status_bar": "on"})"), phone, style);
    EXPECT_EQ(style.device, DeviceFrame::Kind::phone);
    EXPECT_EQ(style.statusBar, DeviceFrame::StatusBarMode::on);
    // The reader reports a refusal by throwing, so getting past the call is itself a failure. Its
    // message gives the size in pixels, where the operation above gave points.
    try {
        MCPOperations::parseDevice(Json::parse(R"({"device": "laptop"})"), phone, style);
        ADD_FAILURE() << "a phone picture took the laptop frame";
    } catch (const MCPOperationError& error) {
        EXPECT_EQ(error.description, laptopRefusal + " This picture is 1170\u00D72532 px; use \"phone\".");
    }
    // The phone set earlier is still in the style, so this shows that "off" removes it.
    MCPOperations::parseDevice(Json::parse(R"({"device": "off"})"), phone, style);
    EXPECT_EQ(style.device, std::nullopt);
}

TEST_F(WholePicture, TiltAndPosition)
{
    state.style.backgroundOn = false;
    // Tilt 45 is cut to 30, angle -90 to -45 and perspective -1 to 0, while rotate 5 is within
    // range and kept. The background comes on with the tilt.
    EXPECT_TRUE(apply(R"({"op": "mockup_3d", "tilt": 45, "angle": -90, "rotate": 5, "perspective": -1})").ok);
    EXPECT_EQ(state.mockup, (Mockup3D { .on = true, .perspective = 0, .tiltX = 30, .angleY = -45, .rotateZ = 5 }));
    EXPECT_TRUE(state.style.backgroundOn);
    state.style.backgroundOn = false;
    // Switching off keeps the angles, so they are still there for a later switch on, and leaves
    // the background as it was.
    EXPECT_TRUE(apply(R"({"op": "mockup", "enabled": false})").ok);
    EXPECT_EQ(state.mockup, (Mockup3D { .on = false, .perspective = 0, .tiltX = 30, .angleY = -45, .rotateZ = 5 }));
    EXPECT_FALSE(state.style.backgroundOn);

    EXPECT_TRUE(apply(R"({"op": "position", "x": 10, "y": -20})").ok);
    EXPECT_EQ(state.shotOffset, Size(10, -20));
    EXPECT_TRUE(state.style.backgroundOn);
    // Moving the shot turned the background on; centring it must not, so it is off again before
    // the next call.
    state.style.backgroundOn = false;
    EXPECT_TRUE(apply(R"({"op": "position", "value": "center"})").ok);
    EXPECT_EQ(state.shotOffset, Size());
    EXPECT_FALSE(state.style.backgroundOn);
    // Moved away again to give the second way of centring something to undo.
    state.shotOffset = Size(3, 3);
    EXPECT_TRUE(apply(R"({"op": "position", "center": true})").ok);
    EXPECT_EQ(state.shotOffset, Size());
    // One coordinate alone isn't read as a move with the other at 0.
    expectFailure(R"({"op": "position", "x": 10})", "position needs \"x\" and \"y\" (points from centred), or \"value\": \"center\".");
    expectFailure(R"({"op": "position", "x": 1e7, "y": 0})", "x: the number is out of range.");
}
