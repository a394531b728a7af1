/*
 * Checks the preview page both through readPreviewResource and through the shared MCP server's
 * resources/list and resources/read methods. The page's HTML is taken out of a read reply and its
 * script cut from between the tags. That script is then written to a scratch file for Node to
 * parse, so the last case needs `node` on the PATH.
 */
#include "mcp/MCPPreviewResource.h"
#include "mcp/MCPServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

std::string pageText()
{
    const std::optional<Json> read = readPreviewResource("ui://pixoranda/preview-v5");
    return read ? read->at("contents").at(0).at("text").get<std::string>() : std::string();
}

std::string scriptOf(const std::string& page)
{
    const auto start = page.find("<script>");
    const auto end = page.find("</script>");
    if (start == std::string::npos || end == std::string::npos)
        return {};
    // 8 is the length of "<script>": with start at 100 and end at 150 this takes the 42 characters
    // from 108 on.
    return page.substr(start + 8, end - start - 8);
}

}

TEST(MCPPreviewResource, ReadsUrisThatBeginWithThePreviewPrefixEchoingThem)
{
    struct Case { const char* uri; bool found; };
    for (const auto& [uri, found] : std::initializer_list<Case> {
             { "ui://pixoranda/preview-v5", true },
             { "ui://pixoranda/preview", true },
             { "ui://pixoranda/preview-v6x", true },
             { "ui://other", false },
             { "UI://PIXORANDA/PREVIEW-V5", false },
             { "", false },
         }) {
        const std::optional<Json> read = readPreviewResource(uri);
        ASSERT_EQ(read.has_value(), found) << uri;
        if (!found)
            continue;
        ASSERT_EQ(read->at("contents").size(), 1u);
        const Json& content = read->at("contents")[0];
        EXPECT_EQ(content["uri"], uri);
        EXPECT_EQ(content["mimeType"], "text/html;profile=mcp-app");
        EXPECT_EQ(content["_meta"], (Json { { "ui", Json { { "prefersBorder", false } } } }));
    }
}

TEST(MCPPreviewResource, ServerListsTheEntryAndAnswersUnknownUrisNotFound)
{
    MCPServer& server = MCPServer::shared();
    std::optional<Json> listed;
    // Nothing runs an event loop before `listed` is read, so the reply has to arrive before
    // dispatchMethod returns.
    server.dispatchMethod(Json { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "resources/list" } }, [&](std::optional<Json> reply) { listed = reply; });
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["result"]["resources"], Json::array({ previewResourceEntry() }));
    EXPECT_EQ(previewResourceEntry()["uri"], "ui://pixoranda/preview-v5");
    EXPECT_EQ(previewResourceEntry()["name"], "Pixoranda preview");

    std::optional<Json> missing;
    server.dispatchMethod(Json { { "jsonrpc", "2.0" }, { "id", 2 }, { "method", "resources/read" }, { "params", Json { { "uri", "ui://other" } } } },
        [&](std::optional<Json> reply) { missing = reply; });
    ASSERT_TRUE(missing);
    EXPECT_EQ((*missing)["error"]["code"], -32002);
    EXPECT_EQ((*missing)["error"]["message"], "Resource not found: ui://other");
}

TEST(MCPPreviewResource, ThePageCarriesTheLogoOnOneLineAndItsScriptParses)
{
    // Equal first and last positions show that the placeholder occurs no more than once; the
    // checks on the finished page show that the logo took its place.
    EXPECT_EQ(previewPageTemplate().find("__PIXORANDA_LOGO__"), previewPageTemplate().rfind("__PIXORANDA_LOGO__"));
    const std::string page = pageText();
    EXPECT_EQ(page.find("__PIXORANDA_LOGO__"), std::string::npos);
    EXPECT_NE(page.find("Waiting for Pixoranda…"), std::string::npos);
    const auto logo = page.find("var LOGO = \"<svg viewBox=");
    ASSERT_NE(logo, std::string::npos);
    // A raw line break inside a quoted JavaScript string is a syntax error, so the closing tag,
    // quote and semicolon must all be on the line that opens the string.
    const std::string logoLine = page.substr(logo, page.find('\n', logo) - logo);
    EXPECT_NE(logoLine.find("</svg>\";"), std::string::npos) << logoLine;
    EXPECT_EQ(logoLine.find("xmlns"), std::string::npos);

    QTemporaryDir scratch;
    const QString script = scratch.path() + QStringLiteral("/page.js");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(scriptOf(page)));
    file.close();
    QProcess node;
    // --check parses the script without running it, so the browser objects it may use need not
    // exist.
    node.start(QStringLiteral("node"), { QStringLiteral("--check"), script });
    ASSERT_TRUE(node.waitForFinished(30000));
    EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().constData();
}
