/*
 * Drives the capture tools end to end against live X11 windows and checks their JSON answers
 * against what other programs report. Tests that call a tool go through ToolCaller, which
 * dispatches the call, keeps Qt events running until the answer arrives, and owns the store where
 * a shot_id from that answer is looked up. The free helpers poll the window list and measure
 * window frames with command-line tools. The two-monitor checks come in halves: an outer test
 * starts a display of its own and runs the fixture's tests inside it, and those skip themselves
 * elsewhere. The last test runs the application as a separate process instead.
 */
#include "AccessibilityHarness.h"
#include "capture/AreaSelector.h"
#include "capture/SelectionView.h"
#include "mcp/MCPServer.h"
#include "platform/Permissions.h"
#include "support/DisplayOfItsOwn.h"
#include "support/Xdotool.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The store is declared before the server because the server is built from it. Members are
// destroyed in reverse, so the server goes first.
struct ToolCaller {
    MCPSessionStore store;
    MCPServer server { store };
    ToolCaller() { server.routeBuiltInTools(); }

    // The tool's result, waiting (with events running) for a capture to finish; `meanwhile` runs
    // once the call is under way (a drag or a key for the area selector).
    Json call(const std::string& tool, const Json& arguments, const std::function<void()>& meanwhile = {})
    {
        // The callback holds its own share of the slot, so an answer that comes after the wait has
        // given up still writes to live memory. An empty optional means that no answer has come
        // yet.
        auto result = std::make_shared<std::optional<Json>>();
        server.dispatchTool(tool, arguments, [result](Json answer) { *result = std::move(answer); });
        if (meanwhile)
            meanwhile();
        // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. After a timeout the failure is recorded and the caller gets an empty object.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 15000)) << tool;
        return result->value_or(Json::object());
    }
    // The first content item holds a JSON document as a string, so it is parsed a second time
    // here. A refusal is a plain sentence that would make the parse throw; read it with text()
    // instead.
    static Json facts(const Json& result) { return Json::parse(result["content"][0]["text"].get<std::string>()); }
    static std::string text(const Json& result) { return result["content"][0]["text"].get<std::string>(); }
    // Gives the place on the desktop, which the tests need to tell two displays of equal size
    // apart. It comes from the stored session.
    Rect capturedRect(const Json& result) { return store.session(facts(result)["shot_id"])->capture->rect; }
};

using test::xdotool;

// Waits until the area selector's overlay covers every screen.
void waitForOverlay(size_t screens)
{
    ASSERT_TRUE(QTest::qWaitFor([screens] {
        AreaSelector* selector = AreaSelector::current();
        // The selector appears only some time after the call has begun, so a null one means "not
        // yet". Comparing the number of views stops the wait from ending while some screens have
        // none.
        if (!selector || selector->views().size() != screens)
            return false;
        // A view can exist before its native window does, and a window before it is shown. Input
        // sent earlier than that could miss the overlay.
        for (SelectionView* view : selector->views())
            if (!view->windowHandle() || !view->windowHandle()->isExposed())
                return false;
        return true;
    }, 5000));
    QTest::qWait(200);
}

// Returns the first match, or null. The pointer leads into `rows`, so that array must outlive it.
// A row without `key` reads as an empty string and doesn't throw.
const Json* rowWith(const Json& rows, const std::string& role, const std::string& key, const std::string& text)
{
    for (const Json& row : rows)
        if (row["role"] == role && row.value(key, std::string()) == text)
            return &row;
    return nullptr;
}

// Asks for a new listing on each call, so it can be polled until a window turns up. The title must
// match exactly, and the row is returned as a copy because the listing ends with this function.
std::optional<Json> listedWindow(ToolCaller& caller, const std::string& title)
{
    const Json listing = ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object()));
    for (const Json& row : listing["windows"])
        if (row["title"] == title)
            return row;
    return std::nullopt;
}

// The outer frame of a client window as the X tools give it: the client's size from xdotool, its
// place on the root from xwininfo (xdotool adds the client's offset inside its frame to it), and
// the window manager's frame around it from xprop.
std::optional<Rect> frameByXTools(std::uint32_t id)
{
    // The window id goes last, directly after `-id` where a tool wants that option. A tool that
    // can't be started yields empty output, which then matches none of the patterns below.
    const auto output = [id](const QString& program, QStringList arguments) {
        QProcess process;
        process.start(program, arguments << QString::number(id));
        process.waitForFinished(5000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    // An absent value is nullopt rather than 0, since 0 is a valid coordinate.
    const auto number = [](const QString& text, const QString& pattern) -> std::optional<double> {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
        return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
    };
    const QString geometry = output(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell") });
    const QString placement = output(QStringLiteral("xwininfo"), { QStringLiteral("-id") });
    // _NET_FRAME_EXTENTS lists left, right, top, bottom, in that order. Until the window has the
    // property there are no four numbers to match, and the function returns nullopt.
    const QRegularExpressionMatch extents = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
        .match(output(QStringLiteral("xprop"), { QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("-id") }));
    const std::optional<double> width = number(geometry, QStringLiteral("WIDTH=(\\d+)"));
    const std::optional<double> height = number(geometry, QStringLiteral("HEIGHT=(\\d+)"));
    // The sign is optional because a window may start left of or above the root's origin.
    const std::optional<double> x = number(placement, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    const std::optional<double> y = number(placement, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    if (!width || !height || !x || !y || !extents.hasMatch())
        return std::nullopt;
    const double left = extents.captured(1).toDouble(), right = extents.captured(2).toDouble();
    const double top = extents.captured(3).toDouble(), bottom = extents.captured(4).toDouble();
    // A client of 420x360 at (301, 284) with extents 1, 1, 24, 1 gives the frame (300, 260) of
    // 422x385: left and top move the origin, and both sides of each axis add to the size.
    return Rect(*x - left, *y - top, *width + left + right, *height + top + bottom);
}

// The process name the window list gives as a window's owner.
std::string processName(qint64 pid)
{
    // The kernel ends the name with a newline, hence the trim, and cuts it to 15 characters. A
    // process that has already gone gives an empty string.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed().toStdString() : std::string();
}

}

// Two programs' windows as the window list gives them: the titles, owners and outer frames that
// the X tools and the window manager report for the same windows.
TEST(MCPCaptureToolsX11, ListedWindowsHaveTheTitlesOwnersAndFramesOfTheXTools)
{
    // Needed before the windows open: the frame extents that frameByXTools reads are set by the
    // window manager.
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), { QStringLiteral("--info"), QStringLiteral("--title=Framed peer"), QStringLiteral("--text=Hello") });
    ASSERT_TRUE(zenity.waitForStarted(5000));
    auto fixture = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Framed fixture"), QStringLiteral("--rect"),
        QStringLiteral("300,260,420,360") });
    ToolCaller caller;
    struct Expected {
        std::string title;
        qint64 pid;
    };
    for (const auto& [title, pid] : { Expected { "Framed peer", zenity.processId() }, Expected { "Framed fixture", fixture->pid() } }) {
        std::optional<Json> row;
        // The predicate assigns `row` as it polls, so the row is filled once the wait succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (row = listedWindow(caller, title)).has_value(); }, 10000)) << title;
        EXPECT_EQ((*row)["app"], processName(pid)) << title;
        // Placed by the window manager: the frame settles once it has been mapped.
        std::optional<Rect> tools;
        // Both sides are read again on every poll, so a fresh frame isn't compared with a stale
        // one. `row` and `tools` live outside the lambda so that the failure message can show the
        // last pair. The test of `tools` must come first, as it may be empty while the window is
        // still being framed.
        const auto agrees = [&] {
            row = listedWindow(caller, title);
            tools = frameByXTools((*row)["window_id"].get<std::uint32_t>());
            const Json& bounds = (*row)["bounds"];
            return tools && Rect(bounds[0], bounds[1], bounds[2], bounds[3]) == *tools;
        };
        EXPECT_TRUE(QTest::qWaitFor(agrees, 5000)) << title << ": " << (*row)["bounds"].dump() << " against "
                                                  << (tools ? Json::array({ tools->minX(), tools->minY(), tools->width(), tools->height() }).dump() : "nothing");
    }
    zenity.kill();
    zenity.waitForFinished(3000);
}

// A real window of another program, seen through the window list and captured by its owner's
// name; minimised, it is refused instead of being read off the screen.
TEST(MCPCaptureToolsX11, AZenityWindowIsListedCapturedAndRefusedWhenMinimised)
{
    ASSERT_TRUE(test::startWindowManager());
    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), { QStringLiteral("--info"), QStringLiteral("--title=Agent peer"), QStringLiteral("--text=Hello") });
    ASSERT_TRUE(zenity.waitForStarted(5000));
    ToolCaller caller;
    std::optional<Json> row;
    // The listing in the message is fetched only if the wait fails, and shows which windows were
    // there instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = listedWindow(caller, "Agent peer")).has_value(); }, 10000))
        << ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object())).dump();
    EXPECT_EQ((*row)["app"], "zenity");
    // The dialog's size depends on theme and font, so only lower bounds are checked.
    EXPECT_GT((*row)["bounds"][2].get<double>(), 50);
    EXPECT_GT((*row)["bounds"][3].get<double>(), 40);
    const Json displays = ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object()))["displays"];
    ASSERT_GE(displays.size(), 1u);
    EXPECT_EQ(displays[0]["display"], 0);

    QTest::qWait(500); // drawn
    // The filters differ from the real "zenity" and "Agent peer" on purpose: both match without
    // regard to case, and part of the title is enough.
    const Json captured = caller.call("pixoranda_capture", Json { { "target", "window" }, { "app", "ZENITY" }, { "title", "agent" } });
    // An answer without an isError key counts as a success.
    ASSERT_FALSE(captured.value("isError", false)) << captured.dump();
    const Json facts = ToolCaller::facts(captured);
    EXPECT_EQ(facts["kind"], "window");
    EXPECT_EQ(facts["app"], "zenity");
    EXPECT_EQ(facts["title"], "Agent peer");
    EXPECT_GT(facts["width"].get<int>(), 50);
    ASSERT_NE(caller.store.session(facts["shot_id"]), nullptr);
    // The facts come first in the content and the picture second.
    EXPECT_EQ(captured["content"][1]["type"], "image");

    const std::string id = std::to_string((*row)["window_id"].get<std::uint32_t>());
    // The exit code shows only that xdotool ran without an error. The window manager handles the
    // request on its own time, hence the wait that follows.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), QString::fromStdString(id) }), 0);
    QTest::qWait(300);
    // Asked for by id this time, so the request names exactly the window that was just minimised.
    const Json refused = caller.call("pixoranda_capture", Json { { "target", "window" }, { "window_id", (*row)["window_id"] } });
    EXPECT_TRUE(refused.value("isError", false));
    EXPECT_EQ(refused["content"][0]["text"],
        "That window isn't on screen (minimised or on another desktop). Show it, or try target \"screen\".");

    zenity.kill();
    zenity.waitForFinished(3000);
}

// The interface elements of a real accessible window, seen through the inspect tool: the rows
// a mark can be placed on, in the capture's pixels, with the secrets the walk kept out.
TEST(MCPCaptureToolsX11, InspectListsTheFixtureWindowsElements)
{
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    requestPermission(PermissionKind::accessibility);
    const auto app = test::AccessibleApp::qtFixture({ "--caption", "Inspect Fixture", "--rect", "300,150,420,360" });
    ASSERT_TRUE(app->waitUntilAccessible());
    ToolCaller caller;
    // A ready accessibility tree doesn't mean that the window is listed yet, so both are waited
    // for before it is captured by title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedWindow(caller, "Inspect Fixture").has_value(); }, 10000));
    QTest::qWait(300);

    const Json captured = caller.call("pixoranda_capture", Json { { "target", "window" }, { "title", "Inspect Fixture" } });
    ASSERT_FALSE(captured.value("isError", false)) << captured.dump();
    const Json facts = ToolCaller::facts(captured);
    EXPECT_GT(facts["element_count"].get<int>(), 5);
    // Inspect is given a shot and no window: it reports on the capture already in the store.
    const Json inspected = caller.call("pixoranda_inspect", Json { { "shot_id", facts["shot_id"] }, { "limit", 300 } });
    const std::string text = ToolCaller::text(inspected);
    const Json result = Json::parse(text);
    const Json& rows = result["elements"];
    const int width = facts["width"], height = facts["height"];
    EXPECT_EQ(result["width"], width);

    // These pointers lead into `result`, which stays in place until the test ends.
    const Json* button = rowWith(rows, "AXButton", "label", "Save Changes");
    const Json* field = rowWith(rows, "AXTextField", "text", "Ada Lovelace");
    const Json* list = nullptr;
    // Keeps the first list found: once `list` is set the condition is false, and the assignment
    // puts back the same pointer.
    for (const Json& row : rows)
        list = !list && row["role"] == "AXList" ? &row : list;
    ASSERT_TRUE(button && field && list) << text;
    EXPECT_EQ((*button)["type"], "Button");
    // A rect is x, y, width, height. The upper bounds also catch screen coordinates: an element
    // 200 wide and 10 from the left of a window at x 300 would end at 510, past a capture 420
    // wide.
    for (const Json* row : { button, field, list }) {
        const Json& rect = (*row)["rect"];
        EXPECT_GE(rect[0].get<int>(), 0) << *row;
        EXPECT_GE(rect[1].get<int>(), 0) << *row;
        EXPECT_GT(rect[2].get<int>(), 10) << *row;
        EXPECT_GT(rect[3].get<int>(), 10) << *row;
        EXPECT_LE(rect[0].get<int>() + rect[2].get<int>(), width) << *row;
        EXPECT_LE(rect[1].get<int>() + rect[3].get<int>(), height) << *row;
    }
    // The fixture stacks its button over its form over its list.
    EXPECT_LT((*button)["rect"][1].get<int>(), (*field)["rect"][1].get<int>());
    EXPECT_LT((*field)["rect"][1].get<int>(), (*list)["rect"][1].get<int>());
    // The query is in capitals while the label isn't, so this holds only if the search ignores
    // case.
    EXPECT_EQ(caller.call("pixoranda_inspect", Json { { "shot_id", facts["shot_id"] }, { "query", "SAVE" } })["content"][0]["text"]
                  .get<std::string>()
                  .find("Save Changes") != std::string::npos,
        true);

    // The whole answer is searched as raw text, so a secret in any field fails the test, not just
    // one in an element row. Looking for the domain alone also catches an address that is only
    // partly masked.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("jane.doe@example.com"), std::string::npos);
    EXPECT_EQ(text.find("@example.com"), std::string::npos);
    // The value is withheld, but its kind must still be reported, both here and in the answer to
    // the capture itself.
    bool email = false;
    for (const Json& region : result["sensitive"])
        email = email || region["kind"] == "email";
    EXPECT_TRUE(email) << result["sensitive"];
    EXPECT_NE(std::find(facts["sensitive_found"].begin(), facts["sensitive_found"].end(), "email"), facts["sensitive_found"].end());
}

// Displays, the screen under the pointer and dragged areas on a server of two monitors.
TEST(MCPCaptureToolsX11, TwoMonitors)
{
    // Keeps a run that is already inside such a display from starting another one.
    if (test::runsInside())
        GTEST_SKIP() << "this is the outer half";
    test::DisplayOfItsOwn display(QStringLiteral("2560x800"));
    ASSERT_TRUE(display.isReady());
    // Splits the one 2560x800 screen into two logical monitors of 1280x800, at x 0 and x 1280; the
    // figures after the slashes are millimetres. The first takes the server's output and the
    // second has none. Both must exist before the inner tests start.
    EXPECT_TRUE(display.run(QStringLiteral("xrandr"), { "--setmonitor", "LEFT", "1280/338x800/211+0+0", "screen" }));
    EXPECT_TRUE(display.run(QStringLiteral("xrandr"), { "--setmonitor", "RIGHT", "1280/338x800/211+1280+0", "none" }));
    // The filter names the fixture class below, so the two must be renamed together.
    display.expectInsideTestsPass(QStringLiteral("MCPCaptureToolsTwoMonitorsInside.*"));
}

// A skip in SetUp keeps the test body from running. gtest builds a new fixture for each test, so
// each one begins with its own ToolCaller and store.
class MCPCaptureToolsTwoMonitorsInside : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::runsInside())
            GTEST_SKIP() << "runs on the two-monitor server that TwoMonitors starts";
    }
    ToolCaller caller;
};

TEST_F(MCPCaptureToolsTwoMonitorsInside, DisplaysAreNumberedAndTheScreenFollowsThePointer)
{
    const Json listing = ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object()));
    EXPECT_EQ(listing["displays"], Json::parse(R"([{"display": 0, "name": "LEFT"}, {"display": 1, "name": "RIGHT"}])"));

    const Json second = caller.call("pixoranda_capture", Json { { "target", "display" }, { "display", 1 } });
    ASSERT_FALSE(second.value("isError", false)) << second.dump();
    EXPECT_EQ(caller.capturedRect(second), Rect(1280, 0, 1280, 800));
    EXPECT_EQ(ToolCaller::facts(second)["kind"], "display");
    EXPECT_EQ(ToolCaller::facts(second)["width"], 1280);

    // 2 is one past the last display. 4294967297 is 2^32 + 1, which would become 1 if cut to 32
    // bits and wrongly pick the right-hand display.
    for (const Json& number : { Json(2), Json(-1), Json(4294967297.0) }) {
        const Json gone = caller.call("pixoranda_capture", Json { { "target", "display" }, { "display", number } });
        EXPECT_EQ(ToolCaller::text(gone), "That display isn't available any more.") << number;
    }
    // A number no integer reader takes is no number at all: the first display, not a wrapped one.
    EXPECT_EQ(caller.capturedRect(caller.call("pixoranda_capture", Json { { "target", "display" }, { "display", 1e300 } })),
        Rect(0, 0, 1280, 800));

    // The right monitor begins at x 1280, so 1900 lies on it and 200, further down, lies on the
    // left one.
    xdotool({ "mousemove", "1900", "300" });
    const Json screen = caller.call("pixoranda_capture", Json { { "target", "screen" } });
    ASSERT_FALSE(screen.value("isError", false)) << screen.dump();
    EXPECT_EQ(caller.capturedRect(screen), Rect(1280, 0, 1280, 800));
    xdotool({ "mousemove", "200", "300" });
    EXPECT_EQ(caller.capturedRect(caller.call("pixoranda_capture", Json { { "target", "screen" } })), Rect(0, 0, 1280, 800));
}

TEST_F(MCPCaptureToolsTwoMonitorsInside, SelectTakesTheDraggedAreaAndEscapeCancels)
{
    // The drag is passed in to run after the dispatch, because the overlay exists only while the
    // call is under way. The call then waits for its answer.
    const Json dragged = caller.call("pixoranda_capture", Json { { "target", "select" } }, [] {
        waitForOverlay(2);
        // Pressed at (300, 200) and released at (700, 500), which makes 400x300. The stop at (500,
        // 350) gives the selector a move with the button down before the last one.
        xdotool({ "mousemove", "300", "200", "mousedown", "1", "mousemove", "500", "350", "mousemove", "700", "500", "mouseup", "1" });
    });
    ASSERT_FALSE(dragged.value("isError", false)) << dragged.dump();
    const Json facts = ToolCaller::facts(dragged);
    EXPECT_EQ(facts["kind"], "area");
    EXPECT_EQ(facts["width"], 400);
    EXPECT_EQ(facts["height"], 300);
    EXPECT_EQ(caller.capturedRect(dragged), Rect(300, 200, 400, 300));

    const Json cancelled = caller.call("pixoranda_capture", Json { { "target", "select" } }, [] {
        waitForOverlay(2);
        xdotool({ "key", "Escape" });
    });
    EXPECT_TRUE(cancelled.value("isError", false));
    EXPECT_EQ(ToolCaller::text(cancelled), "The user cancelled the selection.");
    // The one session is that of the first drag; the cancelled call must add none.
    EXPECT_EQ(caller.store.sessions.size(), 1u);
}

// The diagnose mode against the real application, started by it: every line, ready, and no
// assistant connection recorded for the check.
TEST(MCPCaptureToolsX11, DiagnoseStartsTheApplicationAndFindsItReady)
{
    ASSERT_TRUE(test::startWindowManager());
    QProcess diagnose;
    diagnose.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--diagnose") });
    // The long limit covers the start of the application as well as the checks.
    ASSERT_TRUE(diagnose.waitForFinished(90000));
    const QString report = QString::fromUtf8(diagnose.readAllStandardOutput());
    // Blank lines are dropped, so the indexes below count only lines with text. A line added to
    // the report near its top shifts them.
    const QStringList lines = report.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(diagnose.exitCode(), 0) << report.toStdString() << diagnose.readAllStandardError().toStdString();
    ASSERT_GE(lines.size(), 13) << report.toStdString();
    EXPECT_EQ(lines[0], u"Pixoranda MCP check"_qs);
    EXPECT_EQ(lines[3], u"  ✓ Pixoranda is running and answering"_qs);
    EXPECT_EQ(lines[4], u"  ✓ MCP handshake (protocol 2025-06-18)"_qs);
    // The number is part of the expected text, so adding or removing a tool means changing it
    // here.
    EXPECT_EQ(lines[5], u"  ✓ 9 tools available"_qs);
    EXPECT_TRUE(lines[6].startsWith(u"  ✓ Screen Recording permission: "_qs)) << lines[6].toStdString();
    EXPECT_EQ(lines.back(), u"Ready: Claude can use Pixoranda."_qs);

    QFile settings(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Pixoranda/Pixoranda.conf"));
    // A settings file that doesn't exist passes too, since nothing was recorded.
    EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("lastConnected"));
    QFile lock(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Pixoranda/instance.lock"));
    // The application outlives the diagnose process that started it, so it is ended through the
    // pid on the lock file's first line. Text that isn't a number converts to 0, and `kill 0`
    // would signal the test's own process group, hence the check.
    if (lock.open(QIODevice::ReadOnly))
        if (const qint64 pid = lock.readLine().trimmed().toLongLong(); pid > 0)
            QProcess::execute(QStringLiteral("kill"), { QString::number(pid) });
}
