/*
 * Runs the server's self-test against fake capture services and checks the report it gives: one
 * row per check, the overall `ready` flag and the lists of formats, fonts and presets.
 * SelfTestFixture turns the callback into a returned value, and rows() flattens the checks into
 * tuples that can be compared whole. The tests set the fake's permissions and visible content
 * before asking for the report, since these decide what the rows say. The last test goes through
 * the status tool instead and looks at the text a client would get.
 */
#include "mcp/JsonWriter.h"
#include "mcp/MCPServer.h"
#include "support/FakeCaptureServices.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

struct SelfTestFixture : test::FakeCaptureServer {
    // The callback writes to a local by reference, so it has to run before selfTest returns. No
    // answer by then fails the check, and an empty object is returned.
    Json report()
    {
        std::optional<Json> answer;
        server.selfTest([&](Json report) { answer = std::move(report); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Json::object());
    }
};

std::vector<std::tuple<std::string, bool, std::string>> rows(const Json& report)
{
    std::vector<std::tuple<std::string, bool, std::string>> found;
    // The conversions to string and bool throw if a row has a field of another type, so a
    // malformed row cannot pass unnoticed.
    for (const Json& row : report["checks"])
        found.emplace_back(row["check"], row["ok"], row["detail"]);
    return found;
}

// Points the temporary folder at a fresh one for the test's life.
class FreshTemporaryFolder final {
public:
    // The folder is made and the old value saved before the variable changes, so the folder itself
    // lies in the previous temporary folder. On the way out the variable is restored first, then
    // the folder is deleted.
    FreshTemporaryFolder() : m_previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", m_folder.path().toLocal8Bit()); }
    ~FreshTemporaryFolder() { qputenv("TMPDIR", m_previous); }
    // Hidden entries are listed too, so a leftover file starting with a dot is also found.
    QStringList entries() const { return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

}

TEST(MCPStatusSelfTest, EverythingWorkingGivesSixGoodRowsAndLeavesNothingBehind)
{
    const FreshTemporaryFolder temporary;
    // Without this the emptiness check at the end could pass simply because Qt was writing
    // somewhere else.
    ASSERT_EQ(QDir::tempPath(), QDir(qEnvironmentVariable("TMPDIR")).path());
    SelfTestFixture fixture;
    // Two sessions are open beforehand, so that the report must count 2 and the store must still
    // hold 2 afterwards: the self-test's own work leaves no session behind.
    fixture.store.create(test::fakeCapture(100, 100));
    fixture.store.create(test::fakeCapture(100, 100));
    const Json report = fixture.report();
    EXPECT_EQ(rows(report), (std::vector<std::tuple<std::string, bool, std::string>> {
                                { "Screen Recording permission", true, "Allowed" },
                                { "Accessibility permission", true, "Allowed" },
                                { "Capture engine", true, "2 display(s), 7 window(s) visible" },
                                { "Annotation engine", true, "A box was added" },
                                { "Rendering engine", true, "64×64 rendered" },
                                { "Export engine", true, "A PNG was written and removed" },
                            }));
    EXPECT_EQ(report["ready"], true);
    // Counts the top-level keys, so a key added to the report or taken from it needs a change here
    // too.
    EXPECT_EQ(report.size(), 11u);
    EXPECT_EQ(report["app"], "Pixoranda");
    EXPECT_EQ(report["mcp_protocol"], "2025-06-18");
    EXPECT_EQ(report["open_sessions"], 2);
    EXPECT_EQ(fixture.store.sessions.size(), 2u);
    EXPECT_EQ(report["palette_colors"], Json::parse(R"(["blue", "red", "orange", "yellow", "green", "white", "black"])"));
    const Json& formats = report["export_formats"];
    // png has to come first, while pdf and svg may stand at any place; further formats are left
    // open.
    EXPECT_EQ(formats[0], "png");
    for (const char* always : { "pdf", "svg" })
        EXPECT_NE(std::find(formats.begin(), formats.end(), always), formats.end()) << always;
    EXPECT_EQ(report["background_presets"]["colors"].size(), 15u);
    EXPECT_EQ(report["background_presets"]["colors"][0], "Soft white");
    EXPECT_EQ(report["background_presets"]["images"], Json::parse(R"(["Dunes", "Lake", "Aurora", "Bloom", "Slate", "Waves", "Haze", "Peaks", "Ocean"])"));
    EXPECT_EQ(report["fonts"][0], "SF Pro");
    EXPECT_NE(report["privacy"].get<std::string>().find("this computer"), std::string::npos);
    EXPECT_TRUE(temporary.entries().isEmpty()) << temporary.entries().join(u' ').toStdString();
}

TEST(MCPStatusSelfTest, PermissionsAndTheCaptureEngineDecideReadiness)
{
    struct Case {
        bool screenRecording;
        bool accessibility;
        std::expected<MCPCaptureServices::ShareableContent, QString> content;
        std::string captureDetail;
        bool ready;
    };
    // Readiness needs the screen recording permission, a content query without an error and at
    // least one display. Accessibility has no say: the second case lacks it and is ready, while
    // the last has both permissions but 0 displays and is not.
    for (const Case& c : std::initializer_list<Case> {
             { false, true, MCPCaptureServices::ShareableContent { 1, 1 }, "Needs Screen Recording permission", false },
             { true, false, MCPCaptureServices::ShareableContent { 1, 3 }, "1 display(s), 3 window(s) visible", true },
             { true, true, std::unexpected(QStringLiteral("The X display can't be reached.")), "The X display can't be reached.", false },
             { true, true, MCPCaptureServices::ShareableContent { 0, 4 }, "0 display(s), 4 window(s) visible", false },
         }) {
        SelfTestFixture fixture;
        fixture.captures->screenRecording = c.screenRecording;
        fixture.captures->accessibility = c.accessibility;
        fixture.captures->content = c.content;
        const Json report = fixture.report();
        const auto found = rows(report);
        // Stops the test here on a wrong count, because the rows are read by index below.
        ASSERT_EQ(found.size(), 6u);
        EXPECT_EQ(found[0], std::tuple(std::string("Screen Recording permission"), c.screenRecording,
                                std::string(c.screenRecording ? "Allowed" : "Not allowed: Pixoranda → Settings… → Permissions")));
        EXPECT_EQ(found[1], std::tuple(std::string("Accessibility permission"), c.accessibility,
                                std::string(c.accessibility ? "Allowed" : "Not allowed: element detection is off")));
        // In the first case the fake would report one display, yet the row must name the
        // permission instead.
        EXPECT_EQ(std::get<2>(found[2]), c.captureDetail);
        EXPECT_EQ(std::get<1>(found[3]) && std::get<1>(found[4]) && std::get<1>(found[5]), true) << "the pipeline runs in every case";
        EXPECT_EQ(report["ready"], c.ready) << c.captureDetail;
        // Without the permission the screen capture is not asked at all.
        EXPECT_EQ(std::count(fixture.captures->calls.begin(), fixture.captures->calls.end(), "shareable content"), c.screenRecording ? 1 : 0);
    }
}

TEST(MCPStatusSelfTest, TheStatusToolAnswersTheReportAsSortedText)
{
    SelfTestFixture fixture;
    fixture.captures->screenRecording = false;
    fixture.call("pixoranda_status", Json { { "ignored", true } });
    ASSERT_TRUE(fixture.result.has_value());
    EXPECT_FALSE(fixture.result->contains("isError")) << "not ready is still a normal result";
    const std::string text = (*fixture.result)["content"][0]["text"];
    // Parsing the text and writing it again with an indent of 2 must give the same bytes, so the
    // reply already has the writer's key order and layout.
    EXPECT_EQ(text, writeJson(Json::parse(text), 2));
    // Ten characters: the brace, the line feed, two spaces and the six of `"app":`.
    EXPECT_EQ(text.substr(0, 10), "{\n  \"app\":");
    EXPECT_EQ(Json::parse(text)["ready"], false);
}
