/*
 * Runs the capture tools of the MCP server against fake capture services and checks both sides:
 * what the services were asked to do and what the caller got back. A test sets up windows or
 * permissions on the fake, calls a tool, then looks at the recorded request. A capture that was
 * started stays pending until the test completes it with a picture or an error, and only then is
 * there a result; refused arguments are answered at once. Finished captures become sessions in the
 * fixture's store, while failed or cancelled ones leave it empty.
 */
#include "capture/CaptureError.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPServer.h"
#include "support/FakeCaptureServices.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::windowOf;

namespace {

// A server with its own store whose capture services are the test's.
struct CaptureFixture : test::FakeCaptureServer {
    // Finishes the oldest waiting capture. The completion is moved out and erased from the list
    // before it runs, so whatever it triggers finds the list already up to date. With nothing
    // pending the assertion fails and returns.
    void completeWith(CaptureService::Result capture)
    {
        ASSERT_FALSE(captures->pending.empty());
        auto completion = std::move(captures->pending.front());
        captures->pending.erase(captures->pending.begin());
        completion(std::move(capture));
    }
    // Gives an empty string both for a success and while no answer has come, so a test that must
    // tell these apart also checks `result`.
    std::string errorText() const
    {
        if (!result || !result->value("isError", false))
            return "";
        return (*result)["content"][0]["text"];
    }
    // Needs an answer to be there already, and a successful one: the first content item is then
    // JSON text, whereas an error message would make the parse throw.
    Json facts() const { return Json::parse((*result)["content"][0]["text"].get<std::string>()); }
};

}

TEST(MCPCaptureTools, TargetsGoToTheirCaptures)
{
    struct Case { Json arguments; std::vector<std::string> calls; std::string error; };
    const std::string unknown = "target: screen, display, front_window, window, region, select or desktop_mobile.";
    // A missing target and one that isn't a string, such as 5, both mean the front window. A
    // string has to match exactly: "Screen" and the empty string are refused, and no service is
    // called for them.
    for (const auto& [arguments, calls, error] : std::initializer_list<Case> {
             { Json::object(), { "candidates+offscreen", "window" }, "" },
             { Json { { "target", 5 } }, { "candidates+offscreen", "window" }, "" },
             { Json { { "target", "front_window" } }, { "candidates+offscreen", "window" }, "" },
             { Json { { "target", "screen" } }, { "screen" }, "" },
             { Json { { "target", "display" } }, { "display" }, "" },
             { Json { { "target", "region" }, { "rect", { 0, 0, 4, 4 } } }, { "area" }, "" },
             { Json { { "target", "select" } }, { "select" }, "" },
             { Json { { "target", "Screen" } }, {}, unknown },
             { Json { { "target", "" } }, {}, unknown },
         }) {
        CaptureFixture fixture;
        // The front window cases need a candidate; with no window they would end in an error and
        // "window" would not be among the calls.
        fixture.captures->windows = { windowOf(7, QStringLiteral("zenity"), QStringLiteral("Question")) };
        fixture.call("pixoranda_capture", arguments);
        EXPECT_EQ(fixture.captures->calls, calls) << arguments;
        EXPECT_EQ(fixture.errorText(), error) << arguments;
        EXPECT_EQ(fixture.result.has_value(), !error.empty()) << arguments; // a capture answers later
    }
}

TEST(MCPCaptureTools, TheFrontWindowIsTheFirstCandidateOutsideTheAssistants)
{
    CaptureFixture fixture;
    fixture.captures->windows = { windowOf(1, QStringLiteral("Claude"), QStringLiteral("Chat")),
        windowOf(2, QStringLiteral("claude-desktop"), QStringLiteral("Chat")), windowOf(3, QStringLiteral("chromium"), QStringLiteral("Docs")),
        windowOf(4, QStringLiteral("zenity"), QStringLiteral("Question")) };
    fixture.call("pixoranda_capture", Json::object());
    ASSERT_TRUE(fixture.captures->capturedWindow);
    // Windows 1 and 2 belong to assistants and are passed over. Window 4 would be acceptable too,
    // but 3 comes first in the list.
    EXPECT_EQ(fixture.captures->capturedWindow->id, 3u);
    for (const char* name : { "Claude", "ChatGPT", "Pixoranda", "Corvatile", "claude" })
        EXPECT_TRUE(fixture.captures->skippedOwners.contains(QString::fromLatin1(name))) << name;

    // With nothing but an assistant's window open, the capture is refused instead of falling back
    // to that window. The listing leaves it out as well, yet still succeeds with an empty array
    // and the displays.
    CaptureFixture onlyAssistants;
    onlyAssistants.captures->windows = { windowOf(1, QStringLiteral("Claude"), QStringLiteral("Chat")) };
    onlyAssistants.call("pixoranda_capture", Json { { "target", "front_window" } });
    EXPECT_EQ(onlyAssistants.errorText(), "No app window is open (besides the assistant). Try target \"screen\".");
    onlyAssistants.call("pixoranda_list_windows", Json::object());
    const Json listing = onlyAssistants.facts();
    EXPECT_EQ(listing["windows"], Json::array());
    EXPECT_EQ(listing["displays"], Json::parse(R"([{"display": 0, "name": "LEFT"}, {"display": 1, "name": "RIGHT"}])"));
}

TEST(MCPCaptureTools, WindowsMatchByNumberOrByPartsOfTheirNames)
{
    // Window 13 has no owner and window 14 no title, so that matching and the error text both meet
    // missing names.
    std::vector<WindowInfo> windows {
        windowOf(11, QStringLiteral("Firefox"), QStringLiteral("Release notes — Mozilla Firefox")),
        windowOf(12, QStringLiteral("zenity"), QStringLiteral("Question")),
        windowOf(13, std::nullopt, QStringLiteral("Untitled")),
        windowOf(14, QStringLiteral("gedit"), std::nullopt),
    };
    struct Case { Json arguments; std::optional<std::uint32_t> captured; };
    // App and title match as parts of the name, whatever the case, and both must fit the same
    // window: "zen" fits 12 and "notes" fits 11, so together they find nothing. A window_id
    // decides alone: 12 wins over a different app, and the unknown 99 does not fall back to the
    // app that would have found 11.
    for (const auto& [arguments, captured] : std::initializer_list<Case> {
             { Json { { "app", "FIRE" } }, 11 },
             { Json { { "title", "question" } }, 12 },
             { Json { { "app", "zen" }, { "title", "quest" } }, 12 },
             { Json { { "app", "zen" }, { "title", "notes" } }, std::nullopt },
             { Json { { "title", "untitled" } }, 13 },
             { Json { { "app", "gedit" }, { "title", "x" } }, std::nullopt }, // no title never matches a title
             { Json { { "window_id", 12 } }, 12 },
             { Json { { "window_id", 12 }, { "app", "Firefox" } }, 12 },
             { Json { { "window_id", 99 }, { "app", "Firefox" } }, std::nullopt },
             { Json { { "window_id", 4294967308.0 } }, std::nullopt }, // 12 + 2^32 does not wrap to 12
             { Json { { "window_id", 1e300 } }, std::nullopt },
         }) {
        CaptureFixture fixture;
        fixture.captures->windows = windows;
        Json withTarget = arguments;
        withTarget["target"] = "window";
        fixture.call("pixoranda_capture", withTarget);
        if (captured) {
            ASSERT_TRUE(fixture.captures->capturedWindow) << arguments;
            EXPECT_EQ(fixture.captures->capturedWindow->id, *captured) << arguments;
        } else {
            // The refusal lists the open windows in their order. A missing owner shows as "?", and
            // a missing title as nothing, which leaves the space after the last dash.
            EXPECT_EQ(fixture.errorText(),
                "No matching window. Open windows: Firefox — Release notes — Mozilla Firefox; zenity — Question; ? — Untitled; gedit — ")
                << arguments;
        }
    }
    CaptureFixture none;
    none.call("pixoranda_capture", Json { { "target", "window" }, { "app", "x" } });
    EXPECT_EQ(none.errorText(), "No matching window. Open windows: ");
    // An app that isn't a string counts as not given, so this gets the message about missing
    // arguments, not the one about no match.
    none.call("pixoranda_capture", Json { { "target", "window" }, { "app", 5 } });
    EXPECT_EQ(none.errorText(), "window needs \"app\", \"title\" or \"window_id\".");

    // Sixteen windows, app0 to app15, are one more than the message lists: it ends with app14.
    CaptureFixture many;
    for (std::uint32_t i = 0; i < 16; ++i)
        many.captures->windows.push_back(windowOf(100 + i, QStringLiteral("app%1").arg(i), QStringLiteral("w")));
    many.call("pixoranda_capture", Json { { "target", "window" }, { "title", "nothing" } });
    EXPECT_NE(many.errorText().find("app14 — w"), std::string::npos);
    EXPECT_EQ(many.errorText().find("app15"), std::string::npos);
}

TEST(MCPCaptureTools, RegionsNeedFourNumbersAndRoom)
{
    const std::string refusal = "region needs \"rect\": [x, y, width, height] in screen points (top-left of the main display is 0, 0).";
    struct Case { Json rect; std::optional<Rect> captured; };
    // A side of 4 is the smallest accepted here, and a width of 3 is refused. The array must hold
    // exactly four entries. Negative positions are fine, since the origin is the corner of the
    // main display and a screen may lie to its left, and fractions are passed on unrounded.
    for (const auto& [rect, captured] : std::initializer_list<Case> {
             { Json::array({ 10, 10, 3, 100 }), std::nullopt },
             { Json::array({ 10, 10, 100 }), std::nullopt },
             { Json::array({ 10, 10, 100, 100, 5 }), std::nullopt },
             { Json("0,0,100,100"), std::nullopt },
             { nullptr, std::nullopt },
             { Json::array({ -500, 20, 300, 200 }), Rect(-500, 20, 300, 200) },
             { Json::array({ 0, 0, 4, 4 }), Rect(0, 0, 4, 4) },
             { Json::array({ 0.5, 1.5, 4.5, 1e6 }), Rect(0.5, 1.5, 4.5, 1e6) },
         }) {
        CaptureFixture fixture;
        fixture.call("pixoranda_capture", Json { { "target", "region" }, { "rect", rect } });
        // For a refused rectangle this expects no area at all, so the refusal must come before the
        // capture service is asked.
        EXPECT_EQ(fixture.captures->capturedArea, captured) << rect;
        EXPECT_EQ(fixture.errorText(), captured ? "" : refusal) << rect;
    }
}

TEST(MCPCaptureTools, DisplaysAreCheckedAgainstTheScreens)
{
    struct Case { Json display; std::optional<int> captured; };
    // The fake has displays 0 and 1. Fractions are cut off, so 1.9 means 1. A missing display, the
    // string "1" and 1e300 all end at display 0, whereas 2, -1 and 2^32 are refused; 2^32 in
    // particular must not wrap round to 0.
    for (const auto& [display, captured] : std::initializer_list<Case> {
             { nullptr, 0 }, { 0, 0 }, { 1, 1 }, { 1.9, 1 }, { "1", 0 }, { 2, std::nullopt }, { -1, std::nullopt },
             { 4294967296.0, std::nullopt }, { 1e300, 0 },
         }) {
        CaptureFixture fixture;
        Json arguments { { "target", "display" } };
        // Null in the table stands for leaving the argument out, not for sending a null.
        if (!display.is_null())
            arguments["display"] = display;
        fixture.call("pixoranda_capture", arguments);
        EXPECT_EQ(fixture.captures->capturedDisplay, captured) << display;
        if (!captured) {
            EXPECT_EQ(fixture.errorText(), "That display isn't available any more.") << display;
        }
    }
}

TEST(MCPCaptureTools, SelectionChecksThePermissionFirstAndMayBeCancelled)
{
    CaptureFixture denied;
    denied.captures->screenRecording = false;
    denied.call("pixoranda_capture", Json { { "target", "select" } });
    EXPECT_TRUE(denied.captures->selections.empty()); // no overlay without the permission
    EXPECT_NE(denied.errorText().find("Screen Recording permission"), std::string::npos);

    CaptureFixture cancelled;
    cancelled.call("pixoranda_capture", Json { { "target", "select" } });
    ASSERT_EQ(cancelled.captures->selections.size(), 1u);
    // Ending the selection without an area answers the call with an error, and no session is
    // stored.
    cancelled.captures->selections[0](std::nullopt);
    EXPECT_EQ(cancelled.errorText(), "The user cancelled the selection.");
    EXPECT_TRUE(cancelled.store.sessions.empty());

    CaptureFixture dragged;
    dragged.call("pixoranda_capture", Json { { "target", "select" } });
    QImage frozen(60, 40, QImage::Format_ARGB32_Premultiplied);
    frozen.fill(Qt::green);
    // Selecting and capturing are two steps: only this answer starts the capture, so completeWith
    // would find nothing pending before it. The frozen picture goes along with the rectangle and
    // must reach the capture unchanged.
    dragged.captures->selections[0](AreaSelection { Rect(100, 120, 30, 20), frozen });
    EXPECT_EQ(dragged.captures->capturedArea, Rect(100, 120, 30, 20));
    EXPECT_EQ(dragged.captures->capturedPixels, frozen);
    dragged.completeWith(test::fakeCapture(60, 40, Capture::Kind::area));
    EXPECT_EQ(dragged.errorText(), "");
    EXPECT_EQ(dragged.store.sessions.size(), 1u);
}

TEST(MCPCaptureTools, CaptureErrorsArePassedOn)
{
    for (const CaptureError error : { CaptureError::windowGone, CaptureError::displayGone }) {
        CaptureFixture fixture;
        fixture.call("pixoranda_capture", Json { { "target", "screen" } });
        // The failed capture must reach the caller with the error's own description and must not
        // leave a session behind.
        fixture.completeWith(std::unexpected(error));
        EXPECT_EQ(fixture.errorText(), errorDescription(error).toStdString());
        EXPECT_TRUE(fixture.store.sessions.empty());
    }
    CaptureFixture mobile;
    mobile.call("pixoranda_capture", Json { { "target", "desktop_mobile" } });
    EXPECT_EQ(mobile.captures->calls, std::vector<std::string> { "desktop_mobile" });
}

TEST(MCPCaptureTools, ACaptureAnswersWithItsFactsAndASmallPicture)
{
    CaptureFixture fixture;
    fixture.call("pixoranda_capture", Json { { "target", "screen" } });
    // Other requests are answered while the capture waits.
    std::optional<Json> ping;
    // The ping has to be answered inside this call although the capture is still pending, and it
    // must not complete the capture's own result.
    fixture.server.dispatchMethod(Json { { "id", 2 }, { "method", "ping" } }, [&](std::optional<Json> reply) { ping = reply; });
    ASSERT_TRUE(ping);
    EXPECT_FALSE(fixture.result);

    Capture capture = test::fakeCapture(3024, 1964, Capture::Kind::window);
    capture.appName = QStringLiteral("Files");
    capture.windowTitle = QStringLiteral("Home");
    capture.elements.resize(5);
    // Two regions share a kind on purpose: the facts name one kind per region, in order, so
    // "email" appears twice.
    capture.sensitive = { { SensitiveRegion::Kind::email, Rect(0, 0, 0.1, 0.1) }, { SensitiveRegion::Kind::email, Rect(0.2, 0, 0.1, 0.1) },
        { SensitiveRegion::Kind::card, Rect(0.4, 0, 0.1, 0.1) } };
    fixture.completeWith(capture);
    ASSERT_TRUE(fixture.result);
    const Json facts = fixture.facts();
    // Pins the whole set of keys: the twelve compared by value or prefix here and below, plus
    // shot_id, which is looked up in the store. A new fact has to be added here too.
    EXPECT_EQ(facts.size(), 13u);
    EXPECT_EQ(facts["status"], "Captured");
    EXPECT_EQ(facts["revision_id"], "r1");
    EXPECT_EQ(facts["width"], 3024);
    EXPECT_EQ(facts["height"], 1964);
    EXPECT_EQ(facts["scale"], 2.0);
    EXPECT_EQ(facts["kind"], "window");
    EXPECT_EQ(facts["app"], "Files");
    EXPECT_EQ(facts["title"], "Home");
    EXPECT_EQ(facts["element_count"], 5);
    EXPECT_EQ(facts["sensitive_found"], Json::parse(R"(["email", "email", "card"])"));
    // Without a note the key is still there and holds null; it is not left out.
    EXPECT_EQ(facts["note"], nullptr);
    EXPECT_EQ(facts["coordinates"].get<std::string>().rfind("Marks on the screenshot use these pixels (width × height)", 0), 0u);
    ASSERT_NE(fixture.store.session(facts["shot_id"]), nullptr);
    const Json& picture = (*fixture.result)["content"][1];
    EXPECT_EQ(picture["type"], "image");
    // The picture is decoded to measure what is really sent. Its longer side shrinks from 3024 to
    // 1024 pixels, while the width and height in the facts stay those of the full capture.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(picture["data"].get<std::string>())));
    EXPECT_EQ(std::max(sent.width(), sent.height()), 1024);

    // An opened picture skips the capture services: its session is created directly and turned
    // into a result. It has no app, no elements and no sensitive regions, which gives null, 0 and
    // an empty array.
    Capture opened = test::fakeCapture(100, 80, Capture::Kind::area);
    opened.elementsNote = QStringLiteral("Opened picture: no hover highlights (it has no interface info). Drag to draw instead.");
    const Json openedFacts = Json::parse(
        MCPServer::captureResult(fixture.store.create(opened), "Opened")["content"][0]["text"].get<std::string>());
    EXPECT_EQ(openedFacts["status"], "Opened");
    EXPECT_EQ(openedFacts["element_count"], 0);
    EXPECT_EQ(openedFacts["sensitive_found"], Json::array());
    EXPECT_EQ(openedFacts["app"], nullptr);
    EXPECT_EQ(openedFacts["note"], opened.elementsNote->toStdString());
}

TEST(MCPCaptureTools, TheWindowListHasAtMostFortyRows)
{
    CaptureFixture fixture;
    // Five windows more than the list may hold. The first has neither owner nor title, which the
    // listing shows as empty strings, not as null.
    for (std::uint32_t i = 0; i < 45; ++i)
        fixture.captures->windows.push_back(windowOf(i + 1, i == 0 ? std::nullopt : std::optional(QStringLiteral("app")),
            i == 0 ? std::nullopt : std::optional(QStringLiteral("t%1").arg(i)), Rect(1.5, 2, 300, 200)));
    fixture.call("pixoranda_list_windows", Json { { "ignored", true } });
    const Json listing = fixture.facts();
    ASSERT_EQ(listing["windows"].size(), 40u);
    EXPECT_EQ(listing["windows"][0], Json::parse(R"({"window_id": 1, "app": "", "title": "", "bounds": [1.5, 2.0, 300.0, 200.0]})"));
    // JSON numbers compare equal across types, so the comparison above would also accept an
    // integer 2; this makes sure the bounds are sent as floating point.
    EXPECT_TRUE(listing["windows"][0]["bounds"][1].is_number_float());
    // Row 39 is the window made with i = 39, so the order is kept and the surplus is cut from the
    // end.
    EXPECT_EQ(listing["windows"][39]["title"], "t39");
    EXPECT_EQ(fixture.result->at("content").size(), 1u); // no picture
}
