// The relay with what tests need to script: the socket, a start request that only leaves a mark in
// a file, the time it waits for the application and, optionally, a gate folder.
// Usage: pixoranda-relay-harness SOCKET TIMEOUT_SECONDS START_MARK_FILE [GATE_FOLDER]
//
// With a gate folder, the name of every step the relay reaches is added to GATE_FOLDER/steps as
// a line, and the thread that reached it waits there while GATE_FOLDER/hold-<step> exists.
#include "mcp/MCPStdioRelay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* stepName(pixoranda::RelayStep step)
{
    switch (step) {
    case pixoranda::RelayStep::connectionEnded:
        return "connectionEnded";
    case pixoranda::RelayStep::readerDone:
        return "readerDone";
    case pixoranda::RelayStep::finishing:
        return "finishing";
    case pixoranda::RelayStep::exiting:
        return "exiting";
    }
    return "unknown";
}

}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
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
    if (argc == 5) {
        const std::string gate = argv[4];
        settings.reached = [gate](pixoranda::RelayStep step) {
            const std::string name = stepName(step);
            const std::string line = name + "\n";
            const int steps = ::open((gate + "/steps").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (steps >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(steps, line.data(), line.size());
                ::close(steps);
            }
            const std::string hold = gate + "/hold-" + name;
            while (::access(hold.c_str(), F_OK) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    std::_Exit(pixoranda::runRelay(settings));
}
