// The relay with what tests need to script: the socket, a start request that only leaves a mark in
// a file, and the time it waits for the application.
// Usage: pixoranda-relay-harness SOCKET TIMEOUT_SECONDS START_MARK_FILE
#include "mcp/MCPStdioRelay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    pixoranda::RelaySettings settings;
    const std::string socket = argv[1];
    const std::string mark = argv[3];
    settings.socketPath = [socket] { return socket; };
    settings.startTimeout = std::atof(argv[2]);
    settings.pollInterval = 0.05;
    settings.startApplication = [mark] {
        if (std::FILE* file = std::fopen(mark.c_str(), "a")) {
            std::fputs("start\n", file);
            std::fclose(file);
        }
    };
    std::_Exit(pixoranda::runRelay(settings));
}
