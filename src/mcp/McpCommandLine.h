#pragma once
#include <QString>
#include <expected>

namespace pixoranda {

// The agent server's three command-line modes. The relay and the report end the process
// themselves; the extension builder returns the bundle it wrote.
//
// Until the agent server is built these are stand-ins with the same contracts: the relay drains
// standard input and exits 0 when it ends, the report says the server is missing and exits 1,
// and the builder fails with a sentence saying so.
[[noreturn]] void runMCPStdioRelay();
[[noreturn]] void runMCPDiagnose();

// The path of the "Pixoranda.mcpb" written into the folder, or a sentence saying why not.
std::expected<QString, QString> buildClaudeExtension(const QString& folderPath);

}
