#include "AccessibilityHarness.h"
#include "mcp/MCPServer.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

struct ToolCaller {
    MCPSessionStore store;
    MCPServer server { store };
    ToolCaller() { server.routeBuiltInTools(); }

    // The tool's result, waiting (with events running) for a capture to finish.
    Json call(const std::string& tool, const Json& arguments)
    {
        std::optional<Json> result;
        server.dispatchTool(tool, arguments, [&](Json answer) { result = std::move(answer); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000)) << tool;
        return result.value_or(Json::object());
    }
    static Json facts(const Json& result) { return Json::parse(result["content"][0]["text"].get<std::string>()); }
};

std::optional<Json> listedWindow(ToolCaller& caller, const std::string& title)
{
    const Json listing = ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object()));
    for (const Json& row : listing["windows"])
        if (row["title"] == title)
            return row;
    return std::nullopt;
}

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = listedWindow(caller, "Agent peer")).has_value(); }, 10000))
        << ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object())).dump();
    EXPECT_EQ((*row)["app"], "zenity");
    EXPECT_GT((*row)["bounds"][2].get<double>(), 50);
    EXPECT_GT((*row)["bounds"][3].get<double>(), 40);
    const Json displays = ToolCaller::facts(caller.call("pixoranda_list_windows", Json::object()))["displays"];
    ASSERT_GE(displays.size(), 1u);
    EXPECT_EQ(displays[0]["display"], 0);

    QTest::qWait(500); // drawn
    const Json captured = caller.call("pixoranda_capture", Json { { "target", "window" }, { "app", "ZENITY" }, { "title", "agent" } });
    ASSERT_FALSE(captured.value("isError", false)) << captured.dump();
    const Json facts = ToolCaller::facts(captured);
    EXPECT_EQ(facts["kind"], "window");
    EXPECT_EQ(facts["app"], "zenity");
    EXPECT_EQ(facts["title"], "Agent peer");
    EXPECT_GT(facts["width"].get<int>(), 50);
    ASSERT_NE(caller.store.session(facts["shot_id"]), nullptr);
    EXPECT_EQ(captured["content"][1]["type"], "image");

    const std::string id = std::to_string((*row)["window_id"].get<std::uint32_t>());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), QString::fromStdString(id) }), 0);
    QTest::qWait(300);
    const Json refused = caller.call("pixoranda_capture", Json { { "target", "window" }, { "window_id", (*row)["window_id"] } });
    EXPECT_TRUE(refused.value("isError", false));
    EXPECT_EQ(refused["content"][0]["text"],
        "That window isn't on screen (minimised or on another desktop). Show it, or try target \"screen\".");

    zenity.kill();
    zenity.waitForFinished(3000);
}
