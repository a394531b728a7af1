/*
 * Drives the capture tool's desktop_mobile target through a server whose capture services are
 * fakes. A call leaves a pending run in the fake, the test completes that run with two shots or
 * with a failure, and the tool's reply then appears in the fixture's result. From there the tests
 * read the reply text, the sessions in the store and the picture sent along. Pictures are drawn on
 * another thread, so a test has to let the event loop turn before it reads such an answer. The
 * helpers that build the phone's picture operation and the two frame styles are also checked
 * directly, without a server.
 */
#include "history/ScreenshotHistoryLog.h"
#include "mcp/MCPDesktopMobile.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPServer.h"
#include "model/SensitiveRegion.h"
#include "support/FakeCaptureServices.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

using namespace pixoranda;

namespace {

using Kind = MobileCaptureError::Kind;

// Hides the base class's call with one that fixes the tool and the target, so a test passes just
// the arguments it is about. Calls must come in order: call() creates the pending run, complete()
// answers it, and text() and isError() then read the reply.
struct DesktopMobileFixture : test::FakeCaptureServer {
    // The arguments are taken by value because the target is written into them. The table test
    // passes its constant rows and prints them unchanged when a check fails.
    void call(Json arguments)
    {
        arguments["target"] = "desktop_mobile";
        FakeCaptureServer::call("pixoranda_capture", arguments);
    }
    // The run reports; a picture is drawn off the GUI thread, so this waits for the answer.
    void complete(ChromeMobileCapture::RunResult shots)
    {
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // test goes on to its own checks with no result.
        ASSERT_FALSE(captures->desktopMobileRuns.empty());
        captures->desktopMobileRuns.back().completion(std::move(shots));
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    }
    // Gives an empty string while no answer has come, so a comparison fails with a readable
    // message instead of throwing on an empty optional.
    std::string text() const { return result ? (*result)["content"][0]["text"].get<std::string>() : std::string(); }
    bool isError() const { return result && result->value("isError", false); }
};

// A 2× desktop shot of a browser window and a phone-shaped page in another colour.
ChromeMobileCapture::DesktopMobileShots shots(int desktopWidth = 1440, int desktopHeight = 900)
{
    // The default of 1440 by 900 is landscape and fits the laptop frame. A test passes a portrait
    // size to make that frame fail.
    Capture desktop = test::fakeCapture(desktopWidth, desktopHeight);
    desktop.appName = QStringLiteral("chromium");
    desktop.windowTitle = QStringLiteral("Shop – Chromium");
    // Two regions of the same kind are deliberate: the reply lists one entry per region, so
    // "email" has to turn up twice there.
    desktop.sensitive = { { SensitiveRegion::Kind::email, Rect(0.1, 0.1, 0.2, 0.05) }, { SensitiveRegion::Kind::email, Rect(0.1, 0.3, 0.2, 0.05) },
        { SensitiveRegion::Kind::card, Rect(0.5, 0.5, 0.2, 0.05) } };
    // The area kind is what tells the phone's session from the other two in the test of the failed
    // mockup.
    Capture mobile = test::fakeCapture(390, 844, Capture::Kind::area);
    // A flat red that the backdrop and the desktop shot don't share, so a single pixel can prove
    // that the phone was drawn in its place.
    mobile.image.fill(QColor(230, 30, 40));
    mobile.sensitive = { { SensitiveRegion::Kind::ip, Rect(0.1, 0.1, 0.5, 0.05) } };
    return { std::move(desktop), std::move(mobile) };
}

// The phone is placed by the picture operation; until this build has it, the mockup cannot be made.
bool pictureOperationExists()
{
    // Applies an image operation that names no shot. If the operation is known it may still fail
    // for the missing shot, with some other message, and that counts as present.
    MCPOperations operations;
    operations.capture = std::make_shared<const Capture>(test::fakeCapture(100, 100));
    EditState state = EditState::initial(*operations.capture, FrameStyle());
    const std::vector<Json> image { Json { { "op", "image" } } };
    const std::vector<MCPOperationResult> results = operations.apply(image, state);
    // Just a failure that says "Unknown operation" counts as absent. No result, a success, or an
    // error without a message gives true, so in doubt the tests run rather than skip.
    return results.empty() || results[0].ok || results[0].message.value_or("").find("Unknown operation") == std::string::npos;
}

}

TEST(MCPDesktopMobile, AppAndWindowNumberAreCheckedBeforeTheBrowserIsTouched)
{
    // A row with a refusal must be turned down with that text. A row without one must start a run
    // that carries the given window number, or none.
    struct Case { Json arguments; std::optional<std::string> refusal; std::optional<std::uint32_t> windowID; };
    // Window numbers have to fit 32 unsigned bits: 4294967295 is the largest and passes even when
    // written as a floating-point number, while 4294967296 is one too many. 1e300 is far outside
    // any integer type, so the range has to be checked before the number is converted.
    for (const auto& [arguments, refusal, windowID] : std::initializer_list<Case> {
             { Json { { "app", "Safari" } }, "desktop_mobile works with Google Chrome only.", std::nullopt },
             { Json { { "app", "Google Chrome Beta" } }, std::nullopt, std::nullopt },
             { Json { { "app", "CHROMIUM" } }, std::nullopt, std::nullopt },
             { Json::object(), std::nullopt, std::nullopt },
             { Json { { "window_id", 12 } }, std::nullopt, 12u },
             { Json { { "window_id", 4294967295.0 } }, std::nullopt, 4294967295u },
             { Json { { "window_id", -1 } }, "window_id: a window number from pixoranda_list_windows.", std::nullopt },
             { Json { { "window_id", 4294967296.0 } }, "window_id: a window number from pixoranda_list_windows.", std::nullopt },
             { Json { { "window_id", 1e300 } }, "window_id: a window number from pixoranda_list_windows.", std::nullopt },
         }) {
        // A new fixture for each row, so that recorded calls, sessions and the result start out
        // empty.
        DesktopMobileFixture fixture;
        fixture.call(arguments);
        if (refusal) {
            EXPECT_EQ(fixture.text(), *refusal) << arguments;
            // A refusal must come before any capture service is asked, otherwise the user's
            // browser would be disturbed for a call that can't succeed.
            EXPECT_TRUE(fixture.captures->calls.empty()) << arguments;
            EXPECT_TRUE(fixture.store.sessions.empty());
            continue;
        }
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(fixture.captures->desktopMobileRuns.size(), 1u) << arguments;
        EXPECT_EQ(fixture.captures->desktopMobileRuns[0].windowID, windowID) << arguments;
        EXPECT_FALSE(fixture.result.has_value()) << "answers only once the run reports";
    }
}

TEST(MCPDesktopMobile, TheRunsOwnErrorsGiveTheirSentencesAndCaptureErrorsPassOn)
{
    // The first error carries a measured size of 800 by 600, so its sentence depends on the
    // numbers as well as on the kind.
    for (const MobileCaptureError error : { MobileCaptureError::notPhoneShaped(800, 600), MobileCaptureError::of(Kind::accessibilityOff),
             MobileCaptureError::of(Kind::chromeNotRunning), MobileCaptureError::of(Kind::noChromeWindow),
             MobileCaptureError::of(Kind::chromeNotInFront), MobileCaptureError::of(Kind::devToolsDidNotOpen),
             MobileCaptureError::of(Kind::devToolsUndocked), MobileCaptureError::of(Kind::pageNotFound) }) {
        DesktopMobileFixture fixture;
        fixture.call(Json::object());
        // Failure holds either a MobileCaptureError, as here, or a general CaptureError, as in the
        // case after the loop.
        fixture.complete(std::unexpected(ChromeMobileCapture::Failure { error }));
        EXPECT_TRUE(fixture.isError());
        EXPECT_EQ(fixture.text(), error.description().toStdString());
        // A run that fails before it has shots must leave no session behind.
        EXPECT_TRUE(fixture.store.sessions.empty());
    }
    DesktopMobileFixture gone;
    gone.call(Json::object());
    gone.complete(std::unexpected(ChromeMobileCapture::Failure { CaptureError::windowGone }));
    // The sentence is written out here, so a general capture error is checked against fixed
    // wording and not against its own description.
    EXPECT_EQ(gone.text(), "That window closed before it could be captured.");
}

// A portrait browser window does not fit the laptop frame: the call fails, and the three sessions
// it had made stay as far as they got (the mockup at its first revision), their ids untold.
TEST(MCPDesktopMobile, AFailedMockupStepKeepsTheSessionsItMade)
{
    DesktopMobileFixture fixture;
    // A session that was there before the call. It must survive, and the loop below leaves it out
    // of the count of what the call made.
    const std::string own = fixture.store.create(test::fakeCapture(100, 100)).id;
    fixture.call(Json::object());
    fixture.complete(shots(900, 1600));
    ASSERT_TRUE(fixture.isError());
    const std::string prefix = "Couldn't build the mockup: ";
    ASSERT_EQ(fixture.text().substr(0, prefix.size()), prefix) << fixture.text();
    // What follows the prefix is the failed operation's result as JSON, so a client can read which
    // step failed and why.
    const Json failed = Json::parse(fixture.text().substr(prefix.size()));
    EXPECT_EQ(failed["op"], "device");
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["index"], 0);
    EXPECT_TRUE(failed.contains("error"));
    // The earlier session plus three made by the call: mockup, desktop and phone.
    ASSERT_EQ(fixture.store.sessions.size(), 4u);
    std::vector<std::string> made;
    for (const auto& [id, session] : fixture.store.sessions) {
        if (id == own)
            continue;
        EXPECT_EQ(fixture.text().find(id), std::string::npos) << id;
        // One revision means that the laptop frame was not recorded: a failed operation adds no
        // revision to the mockup.
        ASSERT_EQ(session.revisions.size(), 1u) << id;
        EXPECT_EQ(session.revisions[0]->note, "Captured") << id;
        // The mockup starts from the desktop capture, so it has the desktop's kind and "desktop"
        // is expected twice.
        made.push_back(session.capture->kind == Capture::Kind::area ? "mobile" : "desktop");
    }
    // Sorted so that the comparison doesn't depend on the order in which the store walks its
    // sessions.
    std::ranges::sort(made);
    EXPECT_EQ(made, (std::vector<std::string> { "desktop", "desktop", "mobile" }));
}

TEST(MCPDesktopMobile, ThePhoneIsSixtyTwoPercentOfThePicturesHeight)
{
    // The phone is to be 0.62 of 1400, or 868 high. At 430 by 932 that makes it about 400.5 wide,
    // and as a fraction of the 2000 wide picture 0.2002.
    const Json operation = phoneImageOperation("shot-0000abcd", 430, 932, 2000, 1400);
    EXPECT_NEAR(operation["width"].get<double>(), 430.0 / 932 * (1400 * 0.62) / 2000, 1e-12);
    EXPECT_NEAR(operation["width"].get<double>(), 0.2002, 1e-4);
    // The computed width is pasted in from the result, since it was checked above. All other
    // fields are compared as a whole, so an extra or missing key fails too.
    EXPECT_EQ(operation, Json::parse(R"({"op": "image", "shot_id": "shot-0000abcd", "layer": "background", "units": "fraction",
        "at": {"point": [0.19, 0.6]}, "width": )" + operation["width"].dump() + R"(, "shadow": true, "corner_radius": 0,
        "device": "phone", "status_bar": "auto"})"));
    // The JSON comparison treats 0 and 0.0 as equal, so the integer type needs a check of its own.
    EXPECT_TRUE(operation["corner_radius"].is_number_integer());
    // A size of zero or less in either picture can't give a ratio, and the width then falls back
    // to 0.2. Each row spoils one of the sizes.
    for (const auto& [pw, ph, mw, mh] : { std::tuple { 0.0, 932.0, 2000.0, 1400.0 }, std::tuple { 430.0, -1.0, 2000.0, 1400.0 },
             std::tuple { 430.0, 932.0, 0.0, 1400.0 }, std::tuple { 430.0, 932.0, 2000.0, 0.0 } })
        EXPECT_EQ(phoneImageOperation("s", pw, ph, mw, mh)["width"], 0.2) << pw << " " << ph << " " << mw << " " << mh;
}

TEST(MCPDesktopMobile, TheStylesTurnDecorationsOffForThePhoneAndOnForTheMockup)
{
    const FrameStyle phone = phoneFrameStyle(), mockup = mockupFrameStyle();
    // The two styles differ in the backdrop, the shadow and the padding. Everything else is
    // checked against the same values for both, so a field changed in just one of them is noticed.
    for (const auto& [style, on, padding] : { std::tuple { phone, false, FrameStyle::Padding::medium }, std::tuple { mockup, true, FrameStyle::Padding::large } }) {
        EXPECT_EQ(style.backgroundOn, on);
        EXPECT_EQ(style.shadowOn, on);
        EXPECT_EQ(style.padding, padding);
        EXPECT_EQ(style.kind, FrameStyle::Kind::gradient);
        EXPECT_EQ(style.colorIndex, 0);
        EXPECT_EQ(style.gradientIndex, 0);
        EXPECT_EQ(style.imageIndex, 0);
        EXPECT_EQ(style.customColor, RGB::white());
        // Colour components run from 0 to 1, hence the division of the 8-bit values by 255.
        EXPECT_EQ(style.customGradient, (std::vector<RGB> { RGB(137 / 255.0, 247 / 255.0, 254 / 255.0), RGB(102 / 255.0, 166 / 255.0, 1) }));
        EXPECT_FALSE(style.customImagePath.has_value());
        EXPECT_EQ(style.shadowAmount, 60);
        EXPECT_FALSE(style.autoBalance);
        EXPECT_EQ(style.windowChrome, WindowChrome::Mode::off);
        EXPECT_FALSE(style.shotSize.has_value());
    }
}

TEST(MCPDesktopMobile, ProgressLinesReachTheHistoryLogFromTheRunsThreadAndOtherRequestsAreAnswered)
{
    DesktopMobileFixture fixture;
    fixture.call(Json::object());
    ASSERT_EQ(fixture.captures->desktopMobileRuns.size(), 1u);
    std::optional<Json> pong;
    // The reply must come during this call, with no turn of the event loop, while the capture is
    // still unanswered.
    fixture.server.dispatchMethod(Json { { "jsonrpc", "2.0" }, { "id", 9 }, { "method", "ping" } }, [&](std::optional<Json> reply) { pong = reply; });
    EXPECT_TRUE(pong.has_value()) << "a ping while the browser run waits";

    const QString line = QStringLiteral("Desktop shot: 1440×900 px of “Shop – Chromium”");
    // The log function is called from a thread of its own, as a real run may do. The thread is
    // joined at once, so what is left to wait for is the entry's way into the log.
    std::thread([log = fixture.captures->desktopMobileRuns[0].log, line] { log(line); }).join();
    const auto& log = ScreenshotHistoryLog::shared();
    // The log is shared by the whole process and may hold entries of other tests, so the last
    // entry is compared and not the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.entries().empty() && log.entries().back().message == line; }, 2000));
    EXPECT_EQ(log.entries().back().kind, ScreenshotHistoryLog::Kind::mobileCapture);
}

TEST(MCPDesktopMobile, ThreeSessionsAndTheRenderedMockup)
{
    if (!pictureOperationExists())
        GTEST_SKIP() << "the picture operation that places the phone is not in this build yet";
    DesktopMobileFixture fixture;
    fixture.call(Json::object());
    // The sessions are made when the run reports; the picture is drawn off the GUI thread, whose
    // event loop brings the answer.
    fixture.captures->desktopMobileRuns.back().completion(shots());
    // These two checks must stand before the wait: the sessions exist as soon as the completion
    // returns, but the answer must not have come yet.
    EXPECT_EQ(fixture.store.sessions.size(), 3u);
    EXPECT_FALSE(fixture.result.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.result.has_value(); }, 20000));
    ASSERT_FALSE(fixture.isError()) << fixture.text();
    const Json facts = Json::parse(fixture.text());
    // Eleven keys, each of which is checked below, so a new field in the reply has to be added
    // here too.
    EXPECT_EQ(facts.size(), 11u);
    EXPECT_EQ(facts["status"], "Captured the Chrome tab twice: desktop and mobile (Chrome is back as it was)");
    const std::string mockupID = facts["shot_id"], desktopID = facts["desktop_shot_id"], mobileID = facts["mobile_shot_id"];
    EXPECT_NE(mockupID, desktopID);
    EXPECT_NE(mockupID, mobileID);
    EXPECT_NE(desktopID, mobileID);
    EXPECT_EQ(facts["revision_id"], "r3");
    EXPECT_EQ(facts["app"], "chromium");
    EXPECT_EQ(facts["title"], "Shop – Chromium");
    // The sizes are in points and not in pixels: the desktop image itself is twice as wide and
    // high.
    EXPECT_EQ(facts["desktop_size"], Json::parse("[1440, 900]"));
    EXPECT_EQ(facts["mobile_size"], Json::parse("[390, 844]"));
    // One entry per region, with duplicates kept: the desktop's three come first, then the
    // phone's.
    EXPECT_EQ(facts["sensitive_found"], Json::parse(R"(["email", "email", "card", "ip"])"));
    EXPECT_EQ(facts["note"].get<std::string>().substr(0, 33), "shot_id is the finished mockup (M");

    const MCPSession* mockup = fixture.store.session(mockupID);
    ASSERT_NE(mockup, nullptr);
    std::vector<std::pair<std::string, std::string>> revisions;
    for (const auto& revision : mockup->revisions)
        revisions.emplace_back(revision->id, revision->note);
    // The desktop frame and the phone are separate revisions on top of the capture, which is why
    // the reply names r3.
    EXPECT_EQ(revisions, (std::vector<std::pair<std::string, std::string>> { { "r1", "Captured" }, { "r2", "MacBook frame" }, { "r3", "Phone on the laptop" } }));
    EXPECT_EQ(fixture.store.session(desktopID)->revisions.size(), 1u);
    EXPECT_EQ(fixture.store.session(mobileID)->revisions.size(), 1u);
    // The phone's own session keeps the plain style without a backdrop, while the mockup has its
    // backdrop on.
    EXPECT_EQ(fixture.store.session(mobileID)->revision()->state.style.backgroundOn, false);
    EXPECT_EQ(mockup->revision()->state.device, DeviceFrame::Kind::laptop);

    // The picture is the finished mockup: the backdrop, and the red phone screen at its place.
    const Json& item = (*fixture.result)["content"][1];
    ASSERT_EQ(item["type"], "image");
    const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(item["data"].get<std::string>()));
    const QImage picture = QImage::fromData(data);
    ASSERT_FALSE(picture.isNull());
    // The longer side of a picture sent to the client is at most 1568 pixels.
    EXPECT_LE(std::max(picture.width(), picture.height()), 1568);
    // Near the corner (the picture's own corners are rounded off): the first gradient's light blue.
    const QColor corner = picture.pixelColor(30, 30);
    EXPECT_GT(corner.blue(), 230) << corner.name().toStdString();
    EXPECT_LT(corner.red(), corner.blue() - 30) << corner.name().toStdString();
    // The same point, 0.19 across and 0.6 down, at which the phone operation places its picture.
    const QColor phone = picture.pixelColor(int(picture.width() * 0.19), int(picture.height() * 0.6));
    // The bounds lie well away from the fill of 230, 30, 40, so small changes from scaling and
    // encoding don't matter.
    EXPECT_GT(phone.red(), 180) << phone.name().toStdString();
    EXPECT_LT(phone.green(), 90) << phone.name().toStdString();
}

// The mockup's picture is drawn at the size it is sent, from a reduced shot: it must look as the
// full-size picture does reduced to the same size. Reduced again four times over, the text and
// edges that two resamplings render a little apart average out, and a shift, a missing layer or
// a wrong colour would not.
TEST(MCPDesktopMobile, TheMockupPictureIsTheFullPictureReduced)
{
    if (!pictureOperationExists())
        GTEST_SKIP() << "the picture operation that places the phone is not in this build yet";
    const QImage texture = QImage(test::fixturePath(QStringLiteral("shot-2560x1600.png"))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(texture.isNull());
    ChromeMobileCapture::DesktopMobileShots textured = shots();
    // 2880 by 1800 pixels for 1440 by 900 points gives a scale of 2. The detailed texture replaces
    // the flat fills, on which a shift would hardly show.
    textured.desktop.image = texture.scaled(2880, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    textured.desktop.rect = Rect(0, 0, 1440, 900);
    // A crop of 1179 by 1400 is stretched to 1179 by 2556, which is 393 by 852 points at a scale
    // of 3. The two shots thus differ in scale as well.
    textured.mobile.image = texture.copy(900, 200, 1179, 1400).scaled(1179, 2556);
    textured.mobile.rect = Rect(0, 0, 393, 852);
    DesktopMobileFixture fixture;
    fixture.call(Json::object());
    fixture.complete(std::move(textured));
    ASSERT_FALSE(fixture.isError()) << fixture.text();
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString((*fixture.result)["content"][1]["data"].get<std::string>())));
    // Fixes the exact reduced size, one pixel under the limit of 1568, so a change in how it is
    // rounded shows up here.
    ASSERT_EQ(std::max(sent.width(), sent.height()), 1567);
    const MCPSession& mockup = *fixture.store.session(Json::parse(fixture.text())["shot_id"]);
    // Renders the same revision at full size from the stored session, as the reference for the
    // reduced picture.
    const QImage full = fixture.store.render(mockup, *mockup.revision());
    const auto smallest = [&](const QImage& image) {
        // Both pictures take their size from the sent one, so they can be compared pixel by pixel
        // even if the ratios differ by a rounding.
        return image.scaled(sent.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    };
    const QImage a = smallest(sent), b = smallest(full);
    ASSERT_EQ(a.size(), b.size());
    int far = 0;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The largest difference of the four channels counts, so an error in a single channel
            // isn't diluted by the others.
            const int d = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                std::abs(qAlpha(p) - qAlpha(q)) });
            far += d > 40;
            total += d;
        }
    const double pixels = a.width() * a.height();
    // Measured: 2.0 levels on average, 0.7 % of pixels more than 40 apart (row edges in the phone,
    // which each picture places on its own pixel grid).
    EXPECT_LT(total / pixels, 3.0);
    // Guards against a local fault that the average would hide: a small missing part changes few
    // pixels, but those by a lot.
    EXPECT_LT(far / pixels, 0.02);
}
