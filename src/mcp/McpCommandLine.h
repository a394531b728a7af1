#pragma once

namespace pixoranda {

// Two of the agent server's command-line modes, which end the process themselves (the third,
// "--make-mcpb", is buildClaudeExtension in MCPExtension.h).
//
// The relay (MCPStdioRelay.cpp) passes an assistant's standard input and output to the running
// application's socket and exits 0 when the input ends. The diagnose report (MCPDiagnose.cpp)
// checks the road to the running server and exits 0 when it is ready, else 1.
[[noreturn]] void runMCPStdioRelay();
[[noreturn]] void runMCPDiagnose();

}
