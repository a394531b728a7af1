#pragma once
// The "--diagnose" mode: a check of the whole agent road for a person at a terminal. It starts
// the application when it is not running, talks to its server over the socket as an assistant
// would (handshake, tool list, the status tool), prints every row of the status report and a
// verdict, and ends with 0 when everything is ready, else 1.
#include "mcp/MCPStdioRelay.h"
#include "model/Json.h"

#include <functional>
#include <optional>
#include <string>

namespace pixoranda {

struct DiagnoseSettings {
    RelaySettings relay = RelaySettings::standard(); // its start time-out: 20 s for the application
    double replyTimeout = 30; // seconds for each reply, the wait for the whole line included
    // One report line, without its line feed (standard output by default).
    std::function<void(const std::string& line)> print;

    static DiagnoseSettings standard();
};

// Prints the report and gives the exit status.
int runDiagnose(const DiagnoseSettings& settings);

// Sends one request line and waits, until `timeout` seconds after the write, for one reply line
// that is a JSON object; none on any failure.
std::optional<Json> diagnoseRequest(const Json& request, int fd, double timeout);

}
