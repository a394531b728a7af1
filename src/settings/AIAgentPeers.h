#pragma once
#include "platform/DesktopApplication.h"

#include <QString>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace pixoranda {

// What the AI Agent pane asks of the agent server and of the desktop. The application wires the
// agent server's own operations in; tests give fakes.
struct AIAgentPeers {
    // The agent server's self-test: runs on the GUI thread and calls back once with its ready flag
    // and its report. Empty when the application has none to offer.
    using SelfTestCompletion = std::function<void(bool ready, const nlohmann::json& report)>;
    std::function<void(SelfTestCompletion)> selfTest;
    // The agent server's extension bundle builder: the bundle's path, or why it could not be made.
    // Empty while the application has none to offer.
    std::function<std::expected<QString, QString>()> buildClaudeExtension;
    // Builds the bundle and hands it to the desktop assistant (installClaudeExtension when empty).
    std::function<std::expected<void, QString>()> installClaudeExtension;
    // The desktop assistant's installed entry, if any.
    std::function<std::optional<DesktopApplication>()> findClaudeDesktop;
    // The manual setup for other MCP clients, as Copy Setup puts it on the clipboard.
    std::function<QString()> setupText;
    // The agent bridge's socket path.
    std::function<QString()> socketPath;
};

}
