/*
 * Runs the preview page in headless chromium against a scripted host and checks what it shows and
 * which messages it sends. One generated HTML file carries the page, a small picture, a real
 * server result and the host scripts; the browser runs it, and the records are read back from the
 * dumped DOM. This happens once for the suite, before the first test, and the tests share the
 * stored records. Without chromium the tests are skipped, and if the run itself fails, each test
 * fails with its message.
 */
#include "mcp/MCPPreviewResource.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPSessionStore.h"
#include "support/FakeCaptureServices.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pixoranda;

namespace {

QByteArray readSource(const char* name)
{
    // The macro must be a string literal, as it is joined with "/" at compile time. A file that
    // can't be opened gives an empty array.
    QFile file(QStringLiteral(PIXORANDA_PREVIEW_HOST "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// JSON text that can stand inside a script element.
std::string scriptLiteral(const Json& value)
{
    std::string text = value.dump();
    // A "</script>" inside the JSON would end the surrounding script element early. "</" becomes
    // "<\/", which a JavaScript string reads as the same two characters, so the value is
    // unchanged. The replacement is three characters long, hence the step of 3: a match at 0 makes
    // the search go on at 3.
    for (std::size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3)
        text.replace(at, 2, "<\\/");
    return text;
}

// Draws a plain 40 × 30 picture in memory, so the tests need no image file. The result is bare
// base64 without a "data:" prefix.
std::string pictureBase64()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(10, 108, 245));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64().toStdString();
}

// A capture tool's own result for a window of "Files".
Json realCaptureResult()
{
    static MCPSessionStore store;
    Capture capture = test::fakeCapture(320, 200, Capture::Kind::window);
    capture.appName = QStringLiteral("Files");
    return MCPServer::captureResult(store.create(capture), "Captured");
}

// Runs every scenario of scenarios.js in headless chromium against the page resources/read gives.
Json runScenarios(std::string& failure)
{
    const std::optional<Json> read = readPreviewResource("ui://pixoranda/preview-v5");
    if (!read) {
        failure = "no page";
        return {};
    }
    const std::string page = read->at("contents")[0].at("text").get<std::string>();
    // Being static, the folder lasts until the test program ends, not just until this function
    // returns. It holds both the host page and the browser's profile.
    static QTemporaryDir scratch;
    const QString hostPath = scratch.path() + QStringLiteral("/host.html");
    QFile host(hostPath);
    if (!host.open(QIODevice::WriteOnly)) {
        failure = "cannot write the host page";
        return {};
    }
    // Scripts run in document order, so PAGE, PNG and REAL_RESULT are defined before host.js and
    // scenarios.js run.
    host.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n<script>var PAGE = ");
    host.write(QByteArray::fromStdString(scriptLiteral(page)));
    host.write(";\nvar PNG = ");
    host.write(QByteArray::fromStdString(scriptLiteral(pictureBase64())));
    host.write(";\nvar REAL_RESULT = ");
    host.write(QByteArray::fromStdString(scriptLiteral(realCaptureResult())));
    // Both sources go in as they are, without scriptLiteral(), so neither may contain a closing
    // script tag, not even inside a string or a comment.
    host.write(";</script>\n<script>\n" + readSource("host.js") + "</script>\n<script>\n" + readSource("scenarios.js")
        + "</script>\n</body></html>\n");
    // Closing flushes the page to disk before the browser loads it.
    host.close();

    // The virtual time budget lets the page's timers run ahead without real waiting, up to 30
    // seconds on the page's clock, and --dump-dom then prints the document as it stands. The
    // profile folder of its own keeps the run apart from the user's browser settings.
    QStringList arguments { QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
        QStringLiteral("--user-data-dir=") + scratch.path() + QStringLiteral("/profile"), QStringLiteral("--virtual-time-budget=30000"),
        QStringLiteral("--dump-dom"), QUrl::fromLocalFile(hostPath).toString() };
    // Chromium refuses to start as root with its sandbox on, as happens in many containers.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    QProcess chromium;
    chromium.start(QStringLiteral("chromium"), arguments);
    // This limit is 90 seconds of real time, unlike the virtual budget above. The wait also fails
    // if the browser could not be started.
    if (!chromium.waitForFinished(90000)) {
        chromium.kill();
        failure = "chromium did not finish";
        return {};
    }
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    // The results stand percent-encoded in the element, so they hold no "<" and the pattern takes
    // in the whole text. The encoding also means that HTML escapes such as "&amp;" don't have to
    // be undone.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("<pre id=\"results\">([^<]*)</pre>")).match(dom);
    if (!match.hasMatch()) {
        failure = "no results in the dumped page: " + dom.right(2000).toStdString();
        return {};
    }
    return Json::parse(QUrl::fromPercentEncoding(match.captured(1).toUtf8()).toStdString());
}

class MCPPreviewPage : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaves s_failure empty; SetUp repeats the check and skips, so the empty results are
        // never read.
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            return;
        s_results = runScenarios(s_failure);
    }
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "chromium is not installed";
        ASSERT_TRUE(s_failure.empty()) << s_failure;
    }
    // Copies, so that a scenario that fell short fails its checks instead of stopping the test.
    static Json scenario(const char* name)
    {
        // Reading a missing key of a non-const value gives null, so an absent scenario is reported
        // below instead of stopping the program.
        Json found = s_results["scenarios"][name];
        if (!found.is_object())
            ADD_FAILURE() << "no record of the scenario " << name;
        else if (!found.value("finished", false))
            ADD_FAILURE() << "the scenario " << name << " stopped after " << found.value("stage", "?") << " "
                          << found.value("error", "");
        return found;
    }
    static Json snapshot(const char* name, const char* label)
    {
        Json record = scenario(name);
        Json found = record["snapshots"][label];
        // The whole record goes into the message, since a missing label usually has its cause in
        // an earlier step of the scenario.
        if (!found.is_object())
            ADD_FAILURE() << name << " has no snapshot " << label << ": " << record.dump();
        return found;
    }
    // The messages the page sent with this method, in order.
    static std::vector<Json> sent(const char* name, const std::string& method)
    {
        std::vector<Json> found;
        const Json record = scenario(name);
        // Replies have no method and so read as an empty string, which keeps them out of the list.
        // The whole entry is returned, not just its message, because callers also need its pageT.
        for (const Json& entry : record["sent"])
            if (entry["message"].value("method", "") == method)
                found.push_back(entry);
        return found;
    }
    static bool shows(const Json& snap, const std::string& text)
    {
        return snap.is_object() && snap.value("text", "").find(text) != std::string::npos;
    }

    static inline Json s_results;
    static inline std::string s_failure;
};

}

TEST_F(MCPPreviewPage, InitializesOnceAfterTheReplyOrAfterASecondAndAHalf)
{
    const std::vector<Json> requests = sent("answered", "ui/initialize");
    ASSERT_EQ(requests.size(), 1u);
    // The complete message is compared, so an extra field fails the check just as a missing or
    // changed one does.
    EXPECT_EQ(requests[0]["message"], Json::parse(R"({"jsonrpc": "2.0", "id": 1, "method": "ui/initialize", "params": {
        "protocolVersion": "2026-01-26", "appInfo": {"name": "Pixoranda preview", "version": "5"},
        "appCapabilities": {"availableDisplayModes": ["inline", "fullscreen"]}}})"));
    // Once, as soon as the reply came: before the page answered a ping the host sent right after
    // the reply; and not again when the page's own 1.5 s timer ran out.
    const Json answeredRecord = scenario("answered");
    const std::vector<Json> answered = sent("answered", "ui/notifications/initialized");
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0]["message"]["params"], Json::object());
    // In JSON-RPC a message without an id is a notification, to which no reply is sent.
    EXPECT_FALSE(answered[0]["message"].contains("id"));
    ASSERT_EQ(answeredRecord["handled"].size(), 1u) << answeredRecord;
    const Json& sentBeforeHandled = answeredRecord["handled"][0]["sentBefore"];
    // Turns the entry found into its position in the list of sent messages. The check above, that
    // there is exactly one such message, means the search can't run off the end.
    const auto initializedAt = std::ranges::find_if(answeredRecord["sent"], [](const Json& entry) {
        return entry["message"].value("method", "") == "ui/notifications/initialized";
    }) - answeredRecord["sent"].begin();
    // sentBefore is the number of messages already sent when the ping was handled. With sentBefore
    // 2, positions 0 and 1 came earlier, so an initialized message at position 1 passes and one at
    // position 2 fails.
    EXPECT_LT(initializedAt, sentBeforeHandled.get<long>()) << answeredRecord;

    // Not before 1.5 s on the page's clock (virtual time, but the messages between the frames may
    // still take a while to arrive).
    const Json silentRecord = scenario("silent");
    const std::vector<Json> silent = sent("silent", "ui/notifications/initialized");
    ASSERT_EQ(silent.size(), 1u);
    ASSERT_TRUE(silentRecord["startedAt"].is_number()) << silentRecord;
    // Measured from the scenario's own start, as the page's clock need not begin at zero. A start
    // at 200 and a message at 1710 give 1510, which lies inside the allowed range of 1500 to 3499.
    const int sinceStart = silent[0]["pageT"].get<int>() - silentRecord["startedAt"].get<int>();
    EXPECT_GE(sinceStart, 1500) << silentRecord;
    EXPECT_LT(sinceStart, 3500) << silentRecord;
    // A size report follows the initialisation.
    EXPECT_FALSE(sent("silent", "ui/notifications/size-changed").empty());
}

TEST_F(MCPPreviewPage, ResultsShowTheirPictureStatusEditsAndSteps)
{
    Json six = snapshot("sixSteps", "shown");
    EXPECT_EQ(six["images"].size(), 2u) << six; // the framed picture and its full view
    for (const char* text : { "Pixoranda", "Captured · Files", "1 edit, 2 failed", "Click to view full size", "What changed (6)" })
        EXPECT_TRUE(shows(six, text)) << text << "\n" << six["text"];
    // Six steps are listed unfolded, while the seven steps further down start folded; the two
    // scenarios stand on either side of that limit.
    EXPECT_EQ(six["details"]["open"], true);
    EXPECT_EQ(six["failedSteps"], Json::array({ "✗ Arrow: no such element" }));
    EXPECT_EQ(six["buttons"], Json::array({ "Download…" }));
    EXPECT_FALSE(six["fullVisible"].get<bool>());
    EXPECT_FALSE(six["saveVisible"].get<bool>());

    Json seven = snapshot("sevenSteps", "shown");
    for (const char* text : { "Captured · Viewer", "3 edits", "What changed (7)" })
        EXPECT_TRUE(shows(seven, text)) << text << "\n" << seven["text"];
    // Without a failed step the bar leaves the word out altogether and does not say "0 failed".
    EXPECT_FALSE(shows(seven, "failed"));
    EXPECT_EQ(seven["details"]["open"], false);
    EXPECT_EQ(snapshot("sevenSteps", "opened")["details"]["open"], true);

    Json error = snapshot("errorWithoutPicture", "shown");
    // An error with no picture gets a sentence of its own and none of the controls that need a
    // capture: no button, no image, no hint to click.
    EXPECT_TRUE(shows(error, "Pixoranda couldn't do that.")) << error;
    EXPECT_EQ(error["buttons"], Json::array());
    EXPECT_EQ(error["images"], Json::array());
    EXPECT_FALSE(shows(error, "Click to view full size"));

    for (const char* label : { "shown", "region" }) {
        Json zoom = snapshot("zoom", label);
        EXPECT_TRUE(shows(zoom, "Zoomed part of the capture")) << label << zoom;
        // The search is case-sensitive, so "capture" in the zoom's own title doesn't count as
        // "Captured".
        EXPECT_FALSE(shows(zoom, "Captured")) << label;
        EXPECT_EQ(zoom["buttons"], Json::array()) << label;
    }

    Json real = snapshot("realResult", "shown");
    EXPECT_TRUE(shows(real, "Captured · Files")) << real;
    // Only the start of the image address is recorded. The prefix "data:image/png;base64," is 22
    // characters long, and the "i" after it is the first character of any PNG in base64.
    EXPECT_EQ(real["images"][0], "data:image/png;base64,i") << real;
    EXPECT_EQ(real["buttons"], Json::array({ "Download…" }));
}

TEST_F(MCPPreviewPage, DownloadIsOfferedOnlyByAHostThatPassesToolCallsOn)
{
    Json shown = snapshot("withoutServerTools", "shown");
    EXPECT_TRUE(shows(shown, "Captured")) << shown;
    EXPECT_EQ(shown["buttons"], Json::array());
    // The missing button alone would not prove that the page stays quiet, so the messages are
    // checked as well.
    EXPECT_TRUE(sent("withoutServerTools", "tools/call").empty());
}

TEST_F(MCPPreviewPage, ACancelledCallEndsTheWaitButKeepsAResultAlreadyShown)
{
    Json cancelled = snapshot("cancelled", "cancelled");
    EXPECT_EQ(cancelled["text"], "The call was cancelled: nothing to show.");
    Json after = snapshot("cancelled", "afterResult");
    EXPECT_TRUE(shows(after, "Captured")) << after;
    // Two images are the framed picture and its full view, so the cancellation took away neither.
    EXPECT_EQ(after["images"].size(), 2u) << after;
}

TEST_F(MCPPreviewPage, AResultWithoutAPictureShowsItsFirstWords)
{
    const std::vector<std::string> expected { "the preview note", "the message", "the note", "Plain words, not JSON.",
        "No picture in this step.", "the message", "Pixoranda couldn't do that." };
    // The position in the list is also the snapshot's label, so an entry added or moved here needs
    // the same change in the scenario.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Json shown = snapshot("messageOrder", std::to_string(i).c_str());
        // Compares only the beginning, as other page text may follow: for entry 0 these are the
        // first 16 characters, "the preview note".
        EXPECT_EQ(shown["text"].get<std::string>().substr(0, expected[i].size()), expected[i]) << i << ": " << shown["text"];
    }
    // Empty results change nothing.
    EXPECT_EQ(snapshot("messageOrder", "afterEmpty")["text"], snapshot("messageOrder", "6")["text"]);
}

TEST_F(MCPPreviewPage, OutsideTextIsShownAsTextAndOnlyPngOrJpegPicturesShow)
{
    // If the payload below were ever parsed as markup, its onerror handler would set this flag on
    // the host page. It is kept beside the scenarios, not inside one.
    EXPECT_EQ(s_results["pwned"], false);
    Json shown = snapshot("markupAsText", "shown");
    const std::string payload = "<img src=x onerror=\"parent.pwned=true\">";
    EXPECT_TRUE(shows(shown, payload)) << shown["text"];
    EXPECT_TRUE(shows(shown, "Captured · " + payload));
    EXPECT_TRUE(shows(shown, "Saved: " + payload));
    // The payload must not have become an img element either, even one whose handler did not run.
    EXPECT_EQ(shown["images"], Json::array());

    for (const char* label : { "0", "1", "2" }) {
        Json refused = snapshot("refusedPictures", label);
        EXPECT_EQ(refused["images"], Json::array()) << label;
        EXPECT_TRUE(shows(refused, "No picture in this step.")) << label << refused;
    }
    // Here the JPEG prefix alone is already 23 characters, as long as the PNG text with its "i",
    // so no picture data follows it.
    EXPECT_EQ(snapshot("refusedPictures", "3")["images"][0], "data:image/jpeg;base64,");

    // The page still shows its waiting text, so nothing the scenario sent was taken for a result.
    Json forged = snapshot("forged", "after");
    EXPECT_EQ(forged["text"], "Waiting for Pixoranda…");
}

TEST_F(MCPPreviewPage, SaveCallsTheExportToolAndShowsWhatCameBack)
{
    EXPECT_FALSE(snapshot("save", "before")["saveVisible"].get<bool>());
    Json box = snapshot("save", "box");
    EXPECT_TRUE(box["saveVisible"].get<bool>());
    // Each entry pairs the shown name with the option's value, in menu order; the value is what
    // the export call later carries as its format.
    EXPECT_EQ(box["formats"], Json::parse(R"(["PNG=png", "JPEG=jpeg", "HEIC=heic", "AVIF=avif", "GIF=gif", "TIFF=tiff", "BMP=bmp",
        "PDF=pdf", "SVG=svg"])"));
    EXPECT_TRUE(shows(box, "to"));

    // Taken while the call is still unanswered: Save is disabled, so a second click can't send the
    // same request again.
    Json saving = snapshot("save", "saving");
    EXPECT_EQ(saving["status"]["text"], "Saving…");
    EXPECT_EQ(saving["disabled"], Json::array({ "Save" }));

    const std::vector<Json> calls = sent("save", "tools/call");
    // Four calls for the four outcomes in the table below; only the first is checked field by
    // field.
    ASSERT_EQ(calls.size(), 4u);
    Json call = calls[0]["message"];
    EXPECT_EQ(call["params"]["name"], "pixoranda_export");
    Json arguments = call["params"]["arguments"];
    EXPECT_EQ(arguments["shot_id"], "shot-9");
    EXPECT_EQ(arguments["revision_id"], "r3");
    EXPECT_EQ(arguments["format"], "jpeg");
    EXPECT_EQ(arguments["folder"], "pictures");
    // The name is made from the current time, so only its shape can be checked. Dots separate the
    // time's parts, because a colon is not allowed in file names on some systems, and the ending
    // has to match the chosen format.
    const std::string filename = arguments["filename"];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pixoranda \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d\\.jpeg$"))
                    .match(QString::fromStdString(filename))
                    .hasMatch())
        << filename;
    // With the five fields checked above, this count rules out any further argument.
    EXPECT_EQ(arguments.size(), 5u) << arguments;

    struct Row { const char* label; const char* text; const char* className; };
    for (const auto& [label, text, className] : std::initializer_list<Row> {
             { "saved", "Saved: /home/someone/Pictures/Pixoranda.jpg", "status ok" },
             { "rpcError", "Pixoranda isn't running.", "status error" },
             { "toolError", "The file already exists.", "status error" },
             { "bare", "Couldn't save.", "status error" },
         }) {
        // The C string is converted to a JSON string before the comparison, so the characters are
        // compared and not the pointers.
        EXPECT_EQ(snapshot("save", label)["status"]["text"], text) << label;
        EXPECT_EQ(snapshot("save", label)["status"]["className"], className) << label;
        // Save is enabled again after every outcome, failures included, so the user can try once
        // more.
        EXPECT_EQ(snapshot("save", label)["disabled"], Json::array()) << label;
    }
}

TEST_F(MCPPreviewPage, SizeReportsFollowEveryChange)
{
    const std::vector<Json> reports = sent("sevenSteps", "ui/notifications/size-changed");
    ASSERT_GE(reports.size(), 3u);
    // The last report has to match the page as it was after the steps were opened; otherwise the
    // host would keep a frame of the wrong size.
    Json last = reports.back()["message"]["params"];
    Json opened = snapshot("sevenSteps", "opened");
    EXPECT_EQ(last["width"], opened["width"]);
    EXPECT_EQ(last["height"], opened["height"]);
    // Opening the steps made the page taller, and said so.
    EXPECT_GT(opened["height"].get<int>(), snapshot("sevenSteps", "shown")["height"].get<int>());
}

TEST_F(MCPPreviewPage, PingAndTeardownAreAnsweredWithAnEmptyResult)
{
    std::vector<Json> answers;
    const Json record = scenario("pingAndTeardown");
    // Only replies have a "result", which leaves out the page's own requests and notifications.
    for (const Json& entry : record["sent"])
        if (entry["message"].contains("result"))
            answers.push_back(entry["message"]);
    // Each reply repeats the request's id with its type, a number for 77 and a string for "t-1".
    // Comparing the whole list also fixes the order and rules out a third answer.
    EXPECT_EQ(answers, (std::vector<Json> { Json { { "jsonrpc", "2.0" }, { "id", 77 }, { "result", Json::object() } },
                           Json { { "jsonrpc", "2.0" }, { "id", "t-1" }, { "result", Json::object() } } }));
}

TEST_F(MCPPreviewPage, TheFullViewUsesTheHostsFullScreenWhenItHasOne)
{
    const std::vector<Json> modes = sent("fullscreenHost", "ui/request-display-mode");
    // Exactly one request for opening and one for closing, in that order.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0]["message"]["params"], (Json { { "mode", "fullscreen" } }));
    EXPECT_EQ(modes[1]["message"]["params"], (Json { { "mode", "inline" } }));
    EXPECT_TRUE(snapshot("fullscreenHost", "open")["fullscreen"].get<bool>());
    EXPECT_TRUE(snapshot("fullscreenHost", "open")["fullVisible"].get<bool>());
    EXPECT_TRUE(shows(snapshot("fullscreenHost", "open"), "Close"));
    EXPECT_FALSE(snapshot("fullscreenHost", "closed")["fullscreen"].get<bool>());
    EXPECT_FALSE(snapshot("fullscreenHost", "closed")["fullVisible"].get<bool>());

    // A host that stays inline gets the full view inline.
    EXPECT_FALSE(snapshot("fullscreenRefused", "open")["fullscreen"].get<bool>());
    // fullVisible is the page's own view and fullscreen is the host's mode. They are separate, so
    // a refusal must not keep the view from opening.
    EXPECT_TRUE(snapshot("fullscreenRefused", "open")["fullVisible"].get<bool>());

    // Unlike the host that refuses, this one is never asked, and the view still opens and closes.
    EXPECT_TRUE(sent("inlineHost", "ui/request-display-mode").empty());
    EXPECT_TRUE(snapshot("inlineHost", "open")["fullVisible"].get<bool>());
    EXPECT_FALSE(snapshot("inlineHost", "open")["fullscreen"].get<bool>());
    EXPECT_FALSE(snapshot("inlineHost", "closed")["fullVisible"].get<bool>());
}
