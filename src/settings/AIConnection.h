#pragma once
#include "platform/DesktopApplication.h"
#include "settings/AIAgentPeers.h"

#include <QDateTime>
#include <QString>
#include <expected>
#include <optional>

namespace pixoranda {

// Whether an AI assistant is connected to the agent server, as the settings window and the shell
// show it. Read from the user preferences and from the assistant's extensions folder; no state of
// its own.

// Records that an assistant connected now ("mcp.lastConnectedAt") and clears a user's disconnect.
void markAIConnected();
// The folder where the desktop assistant keeps its installed extensions.
QString claudeExtensionsFolder();
// True when that folder holds an entry whose name contains "pixoranda" in any letter case; a
// missing or unreadable folder gives false.
bool isClaudeExtensionInstalled();
// The date stored under "mcp.lastConnectedAt", when it holds a date.
std::optional<QDateTime> lastAIConnectedAt();
// False after the user disconnected; else true when the extension is installed or an assistant
// ever connected.
bool isAIConnected();

// The manual stdio setup for MCP clients: {"mcpServers": {"pixoranda": {"command": this
// executable, "args": ["--mcp"]}}}, pretty-printed with sorted keys; empty when it cannot be made.
QString claudeDesktopConfigJSON();
// The agent bridge's socket path.
QString agentSocketPath();
// Builds the extension bundle (the agent server's builder, when the application gave one) and
// hands it to the assistant as a file (handClaudeExtension); the reason when either fails.
std::expected<void, QString> installClaudeExtension(const AIAgentPeers& peers, const std::optional<DesktopApplication>& claude);

}
