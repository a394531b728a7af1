#include "RelayProcess.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

using namespace pixoranda;

// A client writes a 128 MiB request line without a line feed into the relay: the time from the
// first byte written to the relay's refusal read on its output. Nothing answers on the socket,
// and the line never ends, so nothing is delivered.
static void BM_RelayLongLine128MiB(benchmark::State& state)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + std::string(128u << 20, 'x');
    for (auto _ : state) {
        bench::RelayProcess relay(QStringLiteral("/nonexistent/mcp.sock"));
        if (relay.pid < 0) {
            state.SkipWithError("the relay did not start");
            break;
        }
        const auto begun = std::chrono::steady_clock::now();
        std::thread writer([&] { relay.send(line); });
        std::string reply;
        const bool refused = relay.readLine(reply);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        writer.join();
        if (!refused || reply.find("-32700") == std::string::npos) {
            state.SkipWithError("no refusal");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_RelayLongLine128MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
