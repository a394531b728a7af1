#pragma once

namespace pixoranda {

// Two of the agent server's command-line modes, which end the process themselves (the third,
// "--make-mcpb", is buildClaudeExtension in MCPExtension.h).
//
// Until the agent server is built these are stand-ins with the same contracts: the relay drains
// standard input and exits 0 when it ends, and the report says the server is missing and exits 1.
[[noreturn]] void runMCPStdioRelay();
[[noreturn]] void runMCPDiagnose();

}
