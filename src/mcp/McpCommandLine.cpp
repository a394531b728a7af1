#include "mcp/McpCommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace pixoranda {

void runMCPStdioRelay()
{
    // Nothing answers on the socket yet: read the assistant's lines so it never blocks on a
    // full pipe, and end like the relay does when its input ends.
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    std::fputs("[pixoranda-mcp] the agent server is not available in this build\n", stderr);
    std::exit(0);
}

void runMCPDiagnose()
{
    std::fputs("Pixoranda agent server: not available in this build\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

}
