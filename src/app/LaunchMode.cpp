/*
 * Picks the process's mode from its arguments and runs the modes that need no window. The flags
 * are tested in a fixed order, so the relay wins over the report, and both over building the
 * extension.
 */
#include "app/LaunchMode.h"

#include "mcp/MCPExtension.h"
#include "mcp/McpCommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace pixoranda {

LaunchMode decideLaunchMode(const std::vector<std::string>& arguments)
{
    auto has = [&](const char* flag) { return std::ranges::find(arguments, flag) != arguments.end(); };
    if (has("--mcp"))
        return { LaunchMode::Kind::relay, {} };
    if (has("--diagnose"))
        return { LaunchMode::Kind::diagnose, {} };
    const auto make = std::ranges::find(arguments, "--make-mcpb");
    // The flag needs a folder after it: as the last argument it is passed over, and the
    // application starts.
    if (make != arguments.end() && std::next(make) != arguments.end())
        return { LaunchMode::Kind::makeExtension, QString::fromLocal8Bit(std::next(make)->c_str()) };
    return { LaunchMode::Kind::application, {}, has("--background") };
}

int runCommandLineMode(const LaunchMode& mode)
{
    switch (mode.kind) {
    case LaunchMode::Kind::relay:
        // No break is needed, as this call ends the process; if it returned, control would run on
        // into the report.
        runMCPStdioRelay();
    case LaunchMode::Kind::diagnose:
        runMCPDiagnose();
    case LaunchMode::Kind::makeExtension: {
        // A relative folder counts from the current directory: "out" in /tmp gives /tmp/out.
        const QString folder = QFileInfo(QDir::current(), mode.extensionFolder).absoluteFilePath();
        const auto bundle = buildClaudeExtension(folder);
        if (!bundle) {
            std::fprintf(stderr, "Couldn't build the extension: %s\n", bundle.error().toUtf8().constData());
            return 1;
        }
        std::printf("%s\n", bundle->toLocal8Bit().constData());
        std::fflush(stdout);
        return 0;
    }
    case LaunchMode::Kind::application:
        break;
    }
    return 0;
}

}
