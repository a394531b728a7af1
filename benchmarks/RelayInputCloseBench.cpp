/*
 * Times how fast the relay exits after its input closes while the application behind it is frozen.
 * One headless application serves all rounds, and each round starts a relay of its own on that
 * application's socket. A ping goes through first, then the application is stopped, the relay's
 * input is filled and closed, and its exit is polled for. The application is continued at the end
 * of a round, because the next round's ping needs an answer.
 */
#include "RelayProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pixoranda;
using namespace std::chrono_literals;

namespace {

// The application without a display, in a home of its own.
struct HeadlessApplication {
    QTemporaryDir home { QStringLiteral("/tmp/pxrelay-app-XXXXXX") };
    QProcess process;

    // Depends on `start()` pointing XDG_DATA_HOME at the `data` folder under `home`.
    QString socket() const { return home.path() + QStringLiteral("/data/Pixoranda/mcp.sock"); }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // "DATA" gives XDG_DATA_HOME = `home`/data, and the other three follow the same pattern.
        for (const char* name : { "CONFIG", "DATA", "CACHE", "STATE" })
            environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
                home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--background") });
        // Up to 400 waits of 50 ms, so 20 s at most; the socket file's appearance is the sign of
        // readiness.
        for (int waited = 0; waited < 400 && !QFileInfo::exists(socket()); ++waited)
            std::this_thread::sleep_for(50ms);
        return QFileInfo::exists(socket());
    }
    // SIGCONT comes first: a process still stopped would not act on the terminate request until it
    // was continued.
    ~HeadlessApplication()
    {
        ::kill(pid_t(process.processId()), SIGCONT);
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
};

}

// The relay connected to an application that then stops (SIGSTOP): 2 MiB of requests are written
// to the relay, as much as it takes, and its input is closed. The time from the close to the
// relay's exit; a relay still running after 10 s counts as 10 s and `ended` 0.
static void BM_RelayEndsOnInputClose(benchmark::State& state)
{
    // A write to a relay that has already exited then returns an error instead of ending the
    // benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    HeadlessApplication application;
    if (!application.start()) {
        state.SkipWithError("the application did not start");
        return;
    }
    const pid_t applicationPid = pid_t(application.process.processId());
    std::string requests;
    for (int i = 0; requests.size() < (2u << 20); ++i)
        requests += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"tools/list"})" "\n";
    double worstMs = 0;
    int ended = 0;
    for (auto _ : state) {
        bench::RelayProcess relay(application.socket());
        std::string reply;
        // The answered ping proves the whole path is connected before the application is stopped.
        if (relay.pid < 0 || !relay.send(R"({"jsonrpc":"2.0","id":"hello","method":"ping"})" "\n") || !relay.readLine(reply)) {
            state.SkipWithError("the relay did not answer");
            break;
        }
        ::kill(applicationPid, SIGSTOP);
        ::fcntl(relay.input, F_SETFL, ::fcntl(relay.input, F_GETFL) | O_NONBLOCK);
        for (std::size_t sent = 0; sent < requests.size();) {
            const ssize_t written = ::write(relay.input, requests.data() + sent, requests.size() - sent);
            // The descriptor is non-blocking, so a full pipe ends the loop here and the remaining
            // requests are dropped.
            if (written <= 0)
                break;
            sent += std::size_t(written);
        }
        ::close(relay.input);
        // Keeps the relay's destructor from closing this descriptor number a second time.
        relay.input = -1;
        const auto closed = std::chrono::steady_clock::now();
        bool exited = false;
        while (!exited && std::chrono::steady_clock::now() - closed < 10s) {
            exited = ::waitpid(relay.pid, nullptr, WNOHANG) == relay.pid;
            if (!exited)
                std::this_thread::sleep_for(1ms);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
        if (exited) {
            // The successful `waitpid` has already reaped this process, so the destructor must not
            // wait for it. A killed relay keeps its pid and is reaped there.
            relay.pid = -1;
            ++ended;
        } else {
            ::kill(relay.pid, SIGKILL);
        }
        ::kill(applicationPid, SIGCONT);
        worstMs = std::max(worstMs, seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["ended"] = ended;
}
BENCHMARK(BM_RelayEndsOnInputClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
