/*
 * Hands JSON-RPC requests straight to MCPServer on the test's own thread, with no socket between,
 * and checks the replies. The helpers build a request, pass it to dispatchMethod and catch what
 * its callback delivers, so a test can tell an answer, a deliberate silence and an answer still to
 * come apart. Tools are small lambdas put on the server with route, either wrapped by
 * synchronousTool or given a callback to answer through later. Protocol errors arrive under
 * "error", while a tool's own failure arrives as a result marked isError. The last test reads back
 * the log that a tool call leaves.
 */
#include "capture/CaptureError.h"
#include "export/ExportFormat.h"
#include "mcp/MCPCallLog.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPServerIcons.h"
#include "platform/AppNotifications.h"
#include "platform/AppVersion.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using namespace pixoranda;

namespace {

struct Answer {
    // Stays false until the callback has run. True with an empty reply means that the request was
    // handled and nothing is to be sent back.
    bool answered = false;
    std::optional<Json> reply;
};

// The reply of one request handled on this thread; tools that answer later leave it unanswered.
std::shared_ptr<Answer> dispatch(MCPServer& server, const Json& request)
{
    // Shared with the callback, because a slow tool may keep the callback and run it long after
    // dispatch has returned.
    auto answer = std::make_shared<Answer>();
    server.dispatchMethod(request, [answer](std::optional<Json> reply) {
        answer->answered = true;
        answer->reply = std::move(reply);
    });
    return answer;
}

Json reply(MCPServer& server, const Json& request)
{
    const auto answer = dispatch(server, request);
    EXPECT_TRUE(answer->answered);
    return answer->reply.value_or(Json());
}

Json request(const char* method, Json params = Json::object(), Json id = 1)
{
    // A braced list whose entries are pairs starting with a string becomes a JSON object; a list
    // meant as an array has to be written with Json::array.
    return Json { { "jsonrpc", "2.0" }, { "id", std::move(id) }, { "method", method }, { "params", std::move(params) } };
}

Json toolCall(const std::string& name, Json arguments)
{
    return request("tools/call", Json { { "name", name }, { "arguments", std::move(arguments) } });
}

std::string resultText(const Json& reply) { return reply["result"]["content"][0]["text"].get<std::string>(); }

// A server with an echo tool that answers with what it was given.
struct EchoServer {
    MCPServer server;
    std::vector<Json> received;
    EchoServer()
    {
        // The lambda keeps this, so an EchoServer must stay where it was built and not be copied
        // or moved.
        server.route("echo", MCPServer::synchronousTool([this](const Json& arguments) {
            received.push_back(arguments);
            return Json { { "content", Json::array({ textContent(arguments) }) } };
        }));
    }
};

}

TEST(MCPServer, TheIdComesBackWithItsTypeAndRequestsWithoutOneAreNotCarriedOut)
{
    MCPServer server;
    for (const Json& id : { Json(0), Json(7), Json("abc"), Json(1.5), Json::object(), Json::array({ 1 }), Json(-3), Json(true) }) {
        const Json answer = reply(server, request("ping", Json::object(), id));
        EXPECT_EQ(answer["id"], id) << id;
        // The type is compared as well because Json's == takes numbers of different types as
        // equal, such as 1 and 1.0.
        EXPECT_EQ(answer["id"].type(), id.type()) << id;
        EXPECT_EQ(answer["jsonrpc"], "2.0");
        EXPECT_EQ(answer["result"], Json::object());
    }

    EchoServer echo;
    // A null id is treated like a missing one, so both calls count as notifications even though
    // tools/call normally answers.
    Json withNull = toolCall("echo", Json::object());
    withNull["id"] = nullptr;
    Json without = toolCall("echo", Json::object());
    without.erase("id");
    for (const Json& silent : { withNull, without, Json { { "method", "notifications/initialized" } } }) {
        const auto answer = dispatch(echo.server, silent);
        EXPECT_TRUE(answer->answered);
        EXPECT_FALSE(answer->reply) << silent;
    }
    // Silence alone would not show that the tool was skipped. The empty list and the untouched
    // description show that the call was dropped before it reached the tool.
    EXPECT_TRUE(echo.received.empty());
    EXPECT_EQ(echo.server.lastCallDescription, "none yet");
}

TEST(MCPServer, EachMethodAnswersItsResultOrError)
{
    MCPServer server;
    // One of result and error is null in each case, and a null error means that a result is
    // expected.
    struct Case { Json request; Json result; Json error; };
    Json noMethod = request("x");
    noMethod.erase("method");
    Json numberMethod = request("x");
    numberMethod["method"] = 5;
    // Method names are case sensitive, and a method or uri that is missing or not a string counts
    // as empty text, which is why those messages end right after the colon.
    for (const auto& [call, result, error] : std::initializer_list<Case> {
             { request("ping"), Json::object(), nullptr },
             { request("tools/list"), Json { { "tools", Json::array() } }, nullptr },
             { request("resources/list"), Json { { "resources", Json::array() } }, nullptr },
             { request("resources/templates/list"), Json { { "resourceTemplates", Json::array() } }, nullptr },
             { request("prompts/list"), Json { { "prompts", Json::array() } }, nullptr },
             { request("resources/read"), nullptr, Json { { "code", -32002 }, { "message", "Resource not found: " } } },
             { request("resources/read", Json { { "uri", 5 } }), nullptr, Json { { "code", -32002 }, { "message", "Resource not found: " } } },
             { request("resources/read", Json { { "uri", "ui://pixoranda/preview-v5" } }), nullptr,
                 Json { { "code", -32002 }, { "message", "Resource not found: ui://pixoranda/preview-v5" } } },
             { request("foo/bar"), nullptr, Json { { "code", -32601 }, { "message", "Method not found: foo/bar" } } },
             { request("Ping"), nullptr, Json { { "code", -32601 }, { "message", "Method not found: Ping" } } },
             { noMethod, nullptr, Json { { "code", -32601 }, { "message", "Method not found: " } } },
             { numberMethod, nullptr, Json { { "code", -32601 }, { "message", "Method not found: " } } },
         }) {
        const Json answer = reply(server, call);
        if (error.is_null()) {
            EXPECT_EQ(answer["result"], result) << call;
            EXPECT_FALSE(answer.contains("error"));
        } else {
            EXPECT_EQ(answer["error"], error) << call;
            EXPECT_FALSE(answer.contains("result"));
        }
    }
}

TEST(MCPServer, ResourcesAndToolListsComeFromWhatTheServerIsGiven)
{
    MCPServer server;
    // With no catalogue set, tools/list is made from the routed names. Once toolCatalogue is set,
    // its array is sent instead, and the routed pixoranda_status no longer shows.
    server.route("pixoranda_status", MCPServer::synchronousTool([](const Json&) { return Json::object(); }));
    EXPECT_EQ(reply(server, request("tools/list"))["result"]["tools"][0]["name"], "pixoranda_status");
    server.toolCatalogue = [] { return Json::array({ Json { { "name", "catalogued" } } }); };
    EXPECT_EQ(reply(server, request("tools/list"))["result"]["tools"], Json::array({ Json { { "name", "catalogued" } } }));

    server.resources = { Json { { "uri", "ui://a" } } };
    // An empty optional from readResource becomes error -32002, the same code as for a server
    // given no reader.
    server.readResource = [](const std::string& uri) -> std::optional<Json> {
        if (uri != "ui://a")
            return std::nullopt;
        return Json { { "contents", Json::array() } };
    };
    EXPECT_EQ(reply(server, request("resources/list"))["result"]["resources"][0]["uri"], "ui://a");
    EXPECT_EQ(reply(server, request("resources/read", Json { { "uri", "ui://a" } }))["result"], (Json { { "contents", Json::array() } }));
    EXPECT_EQ(reply(server, request("resources/read", Json { { "uri", "ui://b" } }))["error"]["code"], -32002);
}

TEST(MCPServer, InitializeSettlesOnASupportedVersion)
{
    MCPServer server;
    struct Case { Json params; const char* version; };
    // 2024-11-05, 2025-03-26 and 2025-06-18 come back as asked. The other cases get 2025-06-18,
    // whether the version is newer (2025-11-25), older (1999-01-01), a number or absent.
    for (const auto& [params, version] : std::initializer_list<Case> {
             { Json { { "protocolVersion", "2024-11-05" } }, "2024-11-05" },
             { Json { { "protocolVersion", "2025-03-26" } }, "2025-03-26" },
             { Json { { "protocolVersion", "2025-06-18" } }, "2025-06-18" },
             { Json { { "protocolVersion", "2025-11-25" } }, "2025-06-18" },
             { Json { { "protocolVersion", "1999-01-01" } }, "2025-06-18" },
             { Json { { "protocolVersion", 20241105 } }, "2025-06-18" },
             { Json::object(), "2025-06-18" },
             { Json::array({ "2024-11-05" }), "2025-06-18" }, // params that are not an object count as none
         }) {
        Json call = request("initialize");
        call["params"] = params;
        EXPECT_EQ(reply(server, call)["result"]["protocolVersion"], version) << params;
    }
}

TEST(MCPServer, InitializeAnnouncesAnAIConnectionUnlessTheDiagnoseModeAsks)
{
    MCPServer server;
    struct Case { Json params; int posts; };
    // The announcement is left out only for the exact string "diagnose" as the name: a capital
    // letter, a trailing space, an array around it or a clientInfo that is plain text still
    // announces.
    for (const auto& [params, posts] : std::initializer_list<Case> {
             { Json { { "clientInfo", Json { { "name", "diagnose" } } } }, 0 },
             { Json { { "clientInfo", Json { { "name", "diagnose" }, { "version", "1" } } } }, 0 },
             { Json { { "clientInfo", Json { { "name", "Diagnose" } } } }, 1 },
             { Json { { "clientInfo", Json { { "name", "diagnose " } } } }, 1 },
             { Json { { "clientInfo", Json { { "name", "claude-ai" } } } }, 1 },
             { Json { { "clientInfo", "diagnose" } }, 1 },
             { Json { { "clientInfo", Json { { "name", Json::array({ "diagnose" }) } } } }, 1 },
             { Json::object(), 1 },
         }) {
        // AppNotifications is shared by the whole process, so a new spy per case starts its count
        // at zero.
        QSignalSpy spy(&AppNotifications::shared(), &AppNotifications::aiConnected);
        reply(server, request("initialize", params));
        EXPECT_EQ(spy.count(), posts) << params;
    }
    QSignalSpy spy(&AppNotifications::shared(), &AppNotifications::aiConnected);
    reply(server, request("ping"));
    reply(server, request("initialize"));
    reply(server, request("initialize"));
    EXPECT_EQ(spy.count(), 2);
}

TEST(MCPServer, InitializeDescribesTheServer)
{
    MCPServer server;
    const Json result = reply(server, request("initialize"))["result"];
    EXPECT_EQ(result["capabilities"],
        Json::parse(R"({"tools": {"listChanged": false}, "resources": {"listChanged": false}, "extensions": {"io.modelcontextprotocol/ui": {}}})"));
    const Json info = result["serverInfo"];
    EXPECT_EQ(info["name"], "pixoranda");
    EXPECT_EQ(info["title"], "Pixoranda");
    EXPECT_EQ(info["version"], std::string(appVersion()));
    EXPECT_FALSE(info["version"].get<std::string>().empty());

    ASSERT_EQ(info["icons"].size(), 2u);
    const Json png = info["icons"][0];
    EXPECT_EQ(png["mimeType"], "image/png");
    EXPECT_EQ(png["sizes"], Json::array({ "256x256" }));
    const std::string pngPrefix = "data:image/png;base64,";
    // rfind with position 0 can match only at the start, so it serves as a starts-with test and
    // gives 0 on success.
    ASSERT_EQ(png["src"].get<std::string>().rfind(pngPrefix, 0), 0u);
    const QImage icon = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(png["src"].get<std::string>().substr(pngPrefix.size()))), "PNG");
    ASSERT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(icon.pixel(2, 2)), 0); // outside the rounded square
    // pixel() gives 0xAARRGGBB; the mask drops the alpha byte so that just the colour is compared.
    EXPECT_EQ(icon.pixel(40, 200) & 0xffffff, 0x2A2D34u); // the dark square
    EXPECT_EQ(icon.pixel(87, 85) & 0xffffff, 0xFFC83Du); // the yellow square

    const Json svg = info["icons"][1];
    EXPECT_EQ(svg["mimeType"], "image/svg+xml");
    EXPECT_EQ(svg["sizes"], Json::array({ "any" }));
    const std::string svgPrefix = "data:image/svg+xml;base64,";
    ASSERT_EQ(svg["src"].get<std::string>().rfind(svgPrefix, 0), 0u);
    const QByteArray document = QByteArray::fromBase64(QByteArray::fromStdString(svg["src"].get<std::string>().substr(svgPrefix.size())));
    EXPECT_EQ(document, mcpLogoSVG());
    EXPECT_TRUE(document.contains("viewBox=\"0 0 256 256\""));
    EXPECT_EQ(document.count("<path"), 3);
}

TEST(MCPServer, TheInstructionsHaveFourBlocksForThisSystem)
{
    MCPServer server;
    const std::string text = reply(server, request("initialize"))["result"]["instructions"];
    std::vector<std::string> blocks;
    // Splits the text at blank lines. With "a\n\nb", end is 1, "a" is stored, start moves to 3,
    // and the next search finds nothing, so the rest, "b", is the last block.
    for (size_t start = 0;;) {
        const size_t end = text.find("\n\n", start);
        blocks.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0],
        "Pixoranda is a local Linux screenshot app. You are the designer; Pixoranda captures, edits, renders and exports on the user's computer.");
    // The part after the last newline is kept too, so a block that ended in a newline would give
    // an extra empty line and fail the counts below.
    const auto lines = [](const std::string& block) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = block.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(block.substr(start, end - start));
        out.push_back(block.substr(start));
        return out;
    };
    const auto workflow = lines(blocks[1]);
    ASSERT_EQ(workflow.size(), 7u);
    EXPECT_EQ(workflow[0], "Workflow:");
    for (int step = 1; step <= 6; ++step)
        EXPECT_EQ(workflow[size_t(step)].rfind(std::to_string(step) + ". ", 0), 0u) << workflow[size_t(step)];
    const auto design = lines(blocks[2]);
    ASSERT_EQ(design.size(), 9u);
    EXPECT_EQ(design[0], "Design guidance:");
    for (size_t i = 1; i < design.size(); ++i)
        EXPECT_EQ(design[i].rfind("- ", 0), 0u) << design[i];
    const auto closing = lines(blocks[3]);
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[1], "Privacy: Pixoranda keeps everything on this computer. Images you receive are processed by your AI provider.");

    for (const char* sentence : {
             "Prefer element ids as targets.",
             "then send ALL edits in ONE pixoranda_apply_operations call (marks plus background, padding, crop, etc.)",
             "In-between previews come small (800 px) to save tokens, or are skipped when every mark sits on a detected element.",
             "every batch creates a new revision and base_revision lets you branch from an earlier one.",
             "pixoranda_export ONLY when the user asks or approves. Never overwrite an existing file without asking.",
             "Only say it's hidden after checking the preview shows it hidden.",
             "\"Firefox\"",
         })
        EXPECT_NE(text.find(sentence), std::string::npos) << sentence;
    for (const char* foreign : { "macOS", "Mac", "Safari" })
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;

    // This system writes WebP, so it is offered after JPEG and nowhere said to be missing.
    ASSERT_TRUE(isWritable(ExportFormat::webp));
    EXPECT_NE(text.find("**All good? Want me to save it as PNG, or another format like JPEG, WebP, HEIC, AVIF, GIF, TIFF, BMP, PDF or SVG? "
                        "Or do you want to edit something?**"),
        std::string::npos);
    EXPECT_EQ(text.find("isn't available"), std::string::npos);
    EXPECT_EQ(closing[0],
        "What Pixoranda can't do: read text inside images or canvas-drawn apps (no OCR; element detection uses Accessibility), "
        "or edit the screenshot's own pixels.");
}

TEST(MCPServer, ToolArgumentsAreAnObjectOrTheJSONTextOfOne)
{
    EchoServer echo;
    struct Case { Json arguments; Json received; const char* type; };
    // Text is parsed, and it must yield an object. An array, broken JSON, deep nesting and 1e400,
    // which is too large for a double, give an empty object instead.
    for (const auto& [arguments, received, type] : std::initializer_list<Case> {
             { Json { { "shot_id", "shot-1" } }, Json { { "shot_id", "shot-1" } }, "object" },
             { "{\"shot_id\": \"shot-2\"}", Json { { "shot_id", "shot-2" } }, "string" },
             { "[\"shot_id\"]", Json::object(), "string" },
             { "not json", Json::object(), "string" },
             { std::string(100, '[') + std::string(100, ']'), Json::object(), "string" },
             { "{\"a\": 1e400}", Json::object(), "string" },
             { 5, Json::object(), "number" },
             { Json::array({ 1 }), Json::object(), "array" },
             { nullptr, Json::object(), "null" },
             { true, Json::object(), "boolean" },
         }) {
        echo.received.clear();
        const Json answer = reply(echo.server, toolCall("echo", arguments));
        // Unusable arguments do not stop the call: the tool still runs once and sees an empty
        // object.
        ASSERT_EQ(echo.received.size(), 1u);
        EXPECT_EQ(echo.received[0], received) << arguments;
        EXPECT_EQ(Json::parse(resultText(answer)), received);
        // The type is that of the value as sent, so JSON text stays "string", while the argument
        // keys come from the object after parsing. Keys are listed in alphabetical order:
        // "arguments" stands before "name" although toolCall puts name first.
        EXPECT_EQ(echo.server.lastCallDescription,
            std::string("tool echo: params keys [\"arguments\", \"name\"], arguments type ") + type + ", argument keys "
                + (received.empty() ? "[]" : "[\"shot_id\"]"));
    }
    // An absent arguments member is reported as "missing", apart from the "null" of an explicit
    // null.
    Json missing = request("tools/call", Json { { "name", "echo" }, { "extra", 1 } });
    reply(echo.server, missing);
    EXPECT_EQ(echo.server.lastCallDescription, "tool echo: params keys [\"extra\", \"name\"], arguments type missing, argument keys []");
}

TEST(MCPServer, AToolSeesTheDescriptionOfItsOwnCall)
{
    MCPServer server;
    std::string seen;
    server.route("pixoranda_inspect", MCPServer::synchronousTool([&](const Json&) -> Json {
        // The description has to be set before the tool runs, because the tool quotes it in its
        // own error. It carries the key zoom but not the value 2.
        seen = server.lastCallDescription;
        throw MCPOperationError("Needs \"shot_id\" (from pixoranda_capture). Received: " + server.lastCallDescription);
    }));
    const Json answer = reply(server, toolCall("pixoranda_inspect", Json { { "zoom", 2 } }));
    EXPECT_EQ(seen, "tool pixoranda_inspect: params keys [\"arguments\", \"name\"], arguments type object, argument keys [\"zoom\"]");
    EXPECT_EQ(resultText(answer), "Needs \"shot_id\" (from pixoranda_capture). Received: " + seen);
    EXPECT_EQ(answer["result"]["isError"], true);
}

TEST(MCPServer, UnknownToolsAreErrorResultsNotProtocolErrors)
{
    MCPServer server;
    // A bare server routes no tools, so even pixoranda_capture is unknown. A name that is missing
    // or not a string reads as empty, which leaves "Unknown tool ."
    for (const auto& [params, message] : std::initializer_list<std::pair<Json, const char*>> {
             { Json { { "name", "nope" } }, "Unknown tool nope." },
             { Json { { "name", "pixoranda_capture" } }, "Unknown tool pixoranda_capture." },
             { Json::object(), "Unknown tool ." },
             { Json { { "name", 7 } }, "Unknown tool ." },
         }) {
        const Json answer = reply(server, request("tools/call", params, 3));
        EXPECT_EQ(answer["id"], 3);
        EXPECT_FALSE(answer.contains("error"));
        EXPECT_EQ(answer["result"], errorResult(message)) << params;
    }
}

TEST(MCPServer, WhatAToolThrowsBecomesAnErrorResult)
{
    MCPServer server;
    struct Case { std::function<void()> fail; std::string message; };
    const std::vector<Case> cases {
        { [] { throw MCPOperationError("Needs \"ops\": a list of operations."); }, "Needs \"ops\": a list of operations." },
        { [] { throw CaptureError::noScreenRecordingPermission; },
            "Pixoranda doesn't have Screen Recording permission. Ask the user to open Pixoranda → Settings… → Permissions and "
            "allow it (then quit and reopen Pixoranda)." },
        { [] { throw CaptureError::windowGone; }, errorDescription(CaptureError::windowGone).toStdString() },
        { [] { throw std::runtime_error("The disk is full."); }, "The disk is full." },
        { [] { throw 42; }, "The tool failed for an unknown reason." },
    };
    for (const Case& failure : cases) {
        server.route("sync", MCPServer::synchronousTool([&](const Json&) -> Json {
            failure.fail();
            return Json::object();
        }));
        // A tool that answers through done must catch its own errors and pass them on as an
        // exception_ptr; current_exception keeps any thrown type, even the int 42, which has no
        // message and gets the general text.
        server.route("async", [&](const Json&, MCPServer::ToolDone done) {
            try {
                failure.fail();
            } catch (...) {
                done(std::current_exception());
            }
        });
        for (const char* tool : { "sync", "async" })
            EXPECT_EQ(reply(server, toolCall(tool, Json::object()))["result"], errorResult(failure.message)) << tool;
    }
}

TEST(MCPServer, ASlowToolAnswersLaterWithItsOwnIdWhileOthersAreAnswered)
{
    MCPServer server;
    // Holds the callbacks past the end of the tool call, which leaves the request open until one
    // is run.
    std::vector<MCPServer::ToolDone> waiting;
    server.route("slow", [&](const Json&, MCPServer::ToolDone done) { waiting.push_back(std::move(done)); });
    Json slow = toolCall("slow", Json::object());
    slow["id"] = "first";
    const auto first = dispatch(server, slow);
    EXPECT_FALSE(first->answered);
    EXPECT_EQ(reply(server, request("ping", Json::object(), 2))["id"], 2);
    ASSERT_EQ(waiting.size(), 1u);
    // Running the callback delivers the reply on the spot, and the server puts the id "first" from
    // the original request back on it.
    waiting[0](Json { { "content", Json::array() } });
    waiting[0](Json { { "content", "again" } }); // a second answer is ignored
    ASSERT_TRUE(first->answered);
    EXPECT_EQ((*first->reply)["id"], "first");
    EXPECT_EQ((*first->reply)["result"], (Json { { "content", Json::array() } }));
}

TEST(MCPServer, TheCallLogIsPrivateAndKeepsOnlyTheShapeOfTexts)
{
    EchoServer echo;
    const Json arguments = Json::parse(R"({
        "shot_id": "shot-1a2b3c4d",
        "ops": [{"op": "text", "text": "my password is hunter2", "name": "Sign in", "size": 18, "bold": true, "at": [1.5, null]}],
        "note": "héllo 👋🏽"
    })");
    reply(echo.server, toolCall("echo", arguments));
    // The log must be on disk before it is read, so flush comes between the call and the reading.
    MCPCallLog::flush();

    const QString path = MCPCallLog::filePath();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask leaves the permission bits and drops the file type. 0600 lets the owner alone read
    // and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("shot-1a2b3c4d"));
    EXPECT_TRUE(text.contains("\n  \"arguments\": {")); // pretty-printed
    // The values of op and name are kept, as are numbers, booleans and null; the other strings
    // shrink to a length, so "shot-1a2b3c4d" becomes 13 characters. Lengths count what a reader
    // sees: five letters, a space and the waving hand with its skin tone make 7, although the hand
    // and tone are two code points. The whole file parses as one object, so it holds a single call
    // and not a growing list.
    EXPECT_EQ(Json::parse(text.toStdString()), Json::parse(R"({
        "name": "echo",
        "arguments": {
            "shot_id": "<text, 13 characters>",
            "ops": [{"op": "text", "text": "<text, 22 characters>", "name": "Sign in", "size": 18, "bold": true, "at": [1.5, null]}],
            "note": "<text, 7 characters>"
        }
    })"));
}
