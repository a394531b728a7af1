/*
 * Reports on standard output that the agent server is unavailable, then exits with status 1.
 */
#include "mcp/McpCommandLine.h"

#include <cstdio>
#include <cstdlib>

namespace pixoranda {

void runMCPDiagnose()
{
    std::fputs("Pixoranda agent server: not available in this build\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

}
