// The preview page under the official MCP Apps host bridge, fed the server's own results: the
// bridge's handshake, tool results and cancellation, the page's tool calls and size reports.
#include "mcp/MCPContent.h"
#include "mcp/MCPPreviewResource.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPSessionStore.h"
#include "support/FakeCaptureServices.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The macro has to expand to a string literal, since QStringLiteral builds its data at compile
// time. The folder must hold host-check.mjs and the installed node_modules.
const QString hostFolder = QStringLiteral(PIXORANDA_APPS_HOST);

// The results a session of a 400 × 300 window of "Files" gives: its capture, a batch with one
// box drawn and one refused, and a zoom into a region of the raw capture.
struct ServerResults {
    // Members are initialised in the order they are declared, so store has to stay ahead of
    // server, which is constructed from it.
    MCPSessionStore store;
    MCPServer server { store };
    Json capture, applied, zoom;

    ServerResults()
    {
        Capture shot = test::fakeCapture(400, 300, Capture::Kind::window);
        shot.appName = QStringLiteral("Files");
        const MCPSession& session = store.create(shot);
        // The id is copied out of the session, so the two later calls don't depend on the
        // reference staying valid.
        const std::string id = session.id;
        capture = MCPServer::captureResult(session, "Captured");
        // The first box names plain coordinates and the second aims at element 999, which is
        // refused. The order matters: the page's one failed step is later compared with steps[1]
        // of this result.
        applied = server.applyOperations({ { "shot_id", id },
            { "operations", Json::parse(R"([{"op": "box", "rect": [20, 20, 100, 60]}, {"op": "box", "target": {"element": 999}}])") } });
        zoom = server.preview({ { "shot_id", id }, { "region", Json::array({ 10, 20, 100, 80 }) } });
    }
};

// Builds one instruction for the host: step("click", ".download", "box") gives {"click":
// ".download", "snapshot": "box"}. Without a label the key is left out, so that step has no
// snapshot to look up.
Json step(const char* key, Json value, const char* snapshot = nullptr)
{
    Json made { { key, std::move(value) } };
    if (snapshot)
        made["snapshot"] = snapshot;
    return made;
}

// Hands the scenarios to node through a file and reads the records from its standard output. On an
// error it fills failure and returns a null value, so the caller has to look at failure first.
Json runHost(const Json& input, std::string& failure)
{
    QTemporaryDir scratch;
    const QString inputPath = scratch.path() + QStringLiteral("/input.json");
    QFile file(inputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        failure = "cannot write the host's input";
        return {};
    }
    file.write(QByteArray::fromStdString(input.dump()));
    // Closing flushes the text to disk before node opens the same path.
    file.close();
    QProcess node;
    node.setWorkingDirectory(hostFolder);
    node.start(QStringLiteral("node"), { hostFolder + QStringLiteral("/host-check.mjs"), inputPath });
    // The wait also returns false when node could not be started, so that case gets the same
    // message. After the kill, the second wait lets the process end before the QProcess and the
    // scratch folder are destroyed.
    if (!node.waitForFinished(120000)) {
        node.kill();
        node.waitForFinished();
        failure = "the host did not finish";
        return {};
    }
    const QByteArray output = node.readAllStandardOutput();
    // An exit code of zero with nothing printed counts as a failure too. The last 3000 bytes of
    // the error output go into the message, because that is where a script's final error stands.
    if (node.exitCode() != 0 || output.isEmpty()) {
        failure = "the host failed: " + node.readAllStandardError().right(3000).toStdString();
        return {};
    }
    // The last argument turns exceptions off, so malformed output comes back as a discarded value.
    return Json::parse(output.toStdString(), nullptr, false);
}

// The host runs once for the whole suite and leaves its records in static members; the tests only
// look things up in them, so they can run in any order.
class MCPPreviewBridge : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returning without setting s_failure is enough here, because SetUp makes the same check
        // and skips each test before it looks at s_failure.
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            return;
        if (!QFileInfo::exists(hostFolder + QStringLiteral("/node_modules/@modelcontextprotocol/ext-apps/package.json"))) {
            s_failure = "the host bridge is not installed (scripts/common.sh install_node_packages)";
            return;
        }
        const std::optional<Json> read = readPreviewResource("ui://pixoranda/preview-v5");
        ServerResults results;
        const Json tools { { "serverTools", Json::object() } };
        const Json inline_ { { "availableDisplayModes", { "inline", "fullscreen" } }, { "displayMode", "inline" } };
        Json scenarios = Json::array();
        // The labels given here are the names that snapshot() looks up later. The scenario saves
        // once as JPEG, then opens and closes the full view, so the tests expect exactly one tool
        // call and the two mode requests "fullscreen" and "inline".
        scenarios.push_back({ { "name", "capture" }, { "capabilities", tools }, { "hostContext", inline_ },
            { "steps", { step("result", results.capture, "shown"), step("click", ".download", "box"),
                           step("choose", { ".save select:first-of-type", "jpeg" }), step("click", ".save .primary"),
                           step("saved", true, "saved"), step("click", ".frame img"), step("mode", 1, "full"),
                           step("click", ".full .close"), step("mode", 2, "closed") } } });
        scenarios.push_back({ { "name", "applied" }, { "capabilities", tools }, { "hostContext", inline_ },
            { "steps", { step("result", results.applied, "shown") } } });
        scenarios.push_back({ { "name", "zoom" }, { "capabilities", tools }, { "hostContext", inline_ },
            { "steps", { step("result", results.zoom, "shown") } } });
        // Uses the same result as the capture scenario but a host without serverTools, so a
        // missing Download button can only come from the capabilities.
        scenarios.push_back({ { "name", "withoutTools" }, { "capabilities", { { "openLinks", Json::object() } } },
            { "hostContext", inline_ }, { "steps", { step("result", results.capture, "shown") } } });
        scenarios.push_back({ { "name", "cancelled" }, { "capabilities", tools }, { "hostContext", inline_ },
            { "steps", { step("cancel", "user action", "cancelled") } } });
        // The path in exportReply is what the host answers to the export call; the "saved"
        // snapshot must show exactly this path.
        const Json input { { "page", read->at("contents")[0].at("text") }, { "scenarios", scenarios },
            { "exportReply", { { "content", { textContent({ { "path", "/home/someone/Pictures/Pixoranda.jpeg" } }) } } } } };
        // The first content item carries its JSON as a string, so it has to be parsed before a
        // field can be read.
        s_zoomRegion = Json::parse(results.zoom["content"][0]["text"].get<std::string>())["zoom_of_capture"];
        s_applied = Json::parse(results.applied["content"][0]["text"].get<std::string>());
        s_results = runHost(input, s_failure);
    }
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        // A fatal failure in SetUp keeps the test body from running on results that were never
        // made.
        ASSERT_TRUE(s_failure.empty()) << s_failure;
    }
    static Json scenario(const char* name)
    {
        // On a non-const value a missing key reads as null, which the check below turns into a
        // test failure naming the scenario.
        Json found = s_results["scenarios"][name];
        if (!found.is_object())
            ADD_FAILURE() << "no record of the scenario " << name;
        else if (!found["errors"].empty())
            ADD_FAILURE() << name << ": " << found["errors"].dump();
        return found;
    }
    // Goes through scenario(), so errors recorded for the scenario also fail a test that only
    // wanted a snapshot.
    static Json snapshot(const char* name, const char* label)
    {
        Json found = scenario(name)["snapshots"][label];
        if (!found.is_object())
            ADD_FAILURE() << name << " has no snapshot " << label;
        return found;
    }
    // A missing snapshot, which is null, simply gives false; otherwise this is a case-sensitive
    // search for part of the text.
    static bool shows(const Json& snap, const std::string& text)
    {
        return snap.is_object() && snap.value("text", "").find(text) != std::string::npos;
    }

    static inline Json s_results, s_zoomRegion, s_applied;
    static inline std::string s_failure;
};

}

TEST_F(MCPPreviewBridge, TheBridgeAcceptsThePagesHandshakeAndItsSizeReports)
{
    for (const char* name : { "capture", "applied", "zoom", "withoutTools", "cancelled" }) {
        const Json record = scenario(name);
        EXPECT_TRUE(record["initialized"].get<bool>()) << name;
        EXPECT_EQ(record["appVersion"], (Json { { "name", "Pixoranda preview" }, { "version", "5" } })) << name;
        // The last size the bridge heard of is the page's size as it ended.
        ASSERT_FALSE(record["sizes"].empty()) << name;
        EXPECT_EQ(record["lastSize"], record["finalSize"]) << name;
    }
}

TEST_F(MCPPreviewBridge, TheServersResultsShowTheirBarsAndSteps)
{
    Json capture = snapshot("capture", "shown");
    EXPECT_TRUE(shows(capture, "Captured · Files")) << capture;
    EXPECT_TRUE(shows(capture, "Click to view full size"));
    EXPECT_EQ(capture["images"], 1);
    EXPECT_EQ(capture["buttons"], Json::array({ "Download…" }));

    // Checks the server's own count first, so that a wrong number on the page below can't be
    // blamed on the server's result.
    ASSERT_EQ(s_applied["applied"], 1) << s_applied;
    Json applied = snapshot("applied", "shown");
    EXPECT_TRUE(shows(applied, "1 edit, 1 failed")) << applied;
    // The summary counts applied and refused steps together: 1 + 1 = 2.
    EXPECT_EQ(applied["details"]["summary"], "What changed (2)");
    EXPECT_EQ(applied["steps"], s_applied["steps"]);
    ASSERT_EQ(applied["failedSteps"].size(), 1u) << applied;
    EXPECT_EQ(applied["failedSteps"][0], s_applied["steps"][1]);
    EXPECT_EQ(applied["buttons"], Json::array({ "Download…" }));

    // The server names the zoomed region as four numbers: a zoom, with nothing to download.
    ASSERT_TRUE(s_zoomRegion.is_array()) << s_zoomRegion;
    Json zoom = snapshot("zoom", "shown");
    EXPECT_TRUE(shows(zoom, "Zoomed part of the capture")) << zoom;
    EXPECT_EQ(zoom["images"], 1);
    EXPECT_EQ(zoom["buttons"], Json::array());
}

TEST_F(MCPPreviewBridge, SavingGoesThroughTheHostsToolCallsOnlyWhenItHasThem)
{
    EXPECT_TRUE(shows(snapshot("capture", "box"), "to"));
    const Json calls = scenario("capture")["calls"];
    ASSERT_EQ(calls.size(), 1u) << calls;
    EXPECT_EQ(calls[0]["name"], "pixoranda_export");
    EXPECT_EQ(calls[0]["arguments"]["format"], "jpeg");
    // The scenario chooses only the format, so this folder is the one the page picks by itself.
    EXPECT_EQ(calls[0]["arguments"]["folder"], "desktop");
    EXPECT_TRUE(calls[0]["arguments"]["shot_id"].is_string());
    Json saved = snapshot("capture", "saved");
    EXPECT_EQ(saved["status"]["text"], "Saved: /home/someone/Pictures/Pixoranda.jpeg");
    EXPECT_EQ(saved["status"]["className"], "status ok");

    Json without = snapshot("withoutTools", "shown");
    EXPECT_TRUE(shows(without, "Captured · Files")) << without;
    EXPECT_EQ(without["buttons"], Json::array());
    EXPECT_TRUE(scenario("withoutTools")["calls"].empty());
}

TEST_F(MCPPreviewBridge, TheFullViewAsksTheHostForFullScreenAndBack)
{
    // Clicking the picture asks for "fullscreen" and the close button asks for "inline"; a
    // repeated or extra request would make the list differ.
    EXPECT_EQ(scenario("capture")["modes"], Json::array({ "fullscreen", "inline" }));
    EXPECT_TRUE(snapshot("capture", "full")["fullscreen"].get<bool>());
    EXPECT_FALSE(snapshot("capture", "closed")["fullscreen"].get<bool>());
}

TEST_F(MCPPreviewBridge, ACancelledCallEndsTheWait)
{
    Json cancelled = snapshot("cancelled", "cancelled");
    // Compares the whole text, so nothing else may be left on the page, such as a waiting message.
    EXPECT_EQ(cancelled["text"], "The call was cancelled: nothing to show.");
}
