// How the relay starts the application: this executable with "--background", detached, with the
// desktop's environment when the assistant gave the relay none.
#include "mcp/MCPStdioRelay.h"

#include "mcp/MCPBridge.h"
#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace pixoranda {

namespace {

using Clock = std::chrono::steady_clock;

// The path of the running executable. Read once, at the start: once an upgrade has replaced the
// file, the link reads "… (deleted)" and names nothing, while the new file lies at the old path.
std::string readOwnExecutable()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || std::size_t(length) >= sizeof buffer)
        return {};
    std::string path(buffer, std::size_t(length));
    constexpr std::string_view replaced = " (deleted)";
    if (path.ends_with(replaced) && ::access(path.c_str(), X_OK) != 0)
        path.resize(path.size() - replaced.size());
    return path;
}

// Waits for the child until the deadline, then ends it. It stays ours until waited for, so the
// signal cannot reach another process that got its number.
void reap(pid_t child, Clock::time_point deadline)
{
    for (;;) {
        const pid_t ended = ::waitpid(child, nullptr, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            return;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// This executable with "--background": the tray application without a window, in a session of
// its own with nothing on its standard streams. Nothing of a request reaches its arguments. It is
// started by a short-lived helper, as a launcher would: the relay waits for the helper and leaves
// the application to the system, which reaps it when it quits.
void startInBackground(const std::string& executable)
{
    if (executable.empty())
        return;
    std::vector<std::string> extra = relayDesktopEnvironment();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    for (std::string& entry : extra)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string path = executable;
    std::string flag = "--background";
    char* arguments[] = { path.data(), flag.data(), nullptr };
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return;

    const pid_t helper = ::fork();
    if (helper == 0) {
        // Only calls that are safe after a fork from here: other threads may hold locks.
        if (::fork() == 0) {
            ::setsid();
            // The relay ignores SIGPIPE; the application must not inherit that.
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &defaults, nullptr);
            ::sigaction(SIGCHLD, &defaults, nullptr);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
                ::dup2(devNull, stream);
            ::execve(path.c_str(), arguments, environment.data());
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(devNull);
    if (helper > 0)
        while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
        }
}

}

std::vector<std::string> relayDesktopEnvironment()
{
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return {};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = { const_cast<char*>("systemctl"), const_cast<char*>("--user"),
        const_cast<char*>("show-environment"), nullptr };
    pid_t child = -1;
    const bool started = posix_spawnp(&child, "systemctl", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (started && text.size() < (1 << 20)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready { pipeFds[0], POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, std::size_t(count));
    }
    ::close(pipeFds[0]);
    if (started)
        reap(child, deadline);
    std::vector<std::string> entries;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        for (const char* name : { "DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "DBUS_SESSION_BUS_ADDRESS=" })
            if (entry.starts_with(name) && !std::getenv(std::string(name, std::strlen(name) - 1).c_str()))
                entries.push_back(entry);
        start = end + 1;
    }
    return entries;
}

std::string relayAppBundleURL()
{
    static const std::string path = readOwnExecutable();
    return path;
}

RelaySettings RelaySettings::standard()
{
    RelaySettings settings;
    settings.socketPath = [] { return MCPBridge::socketURL().toStdString(); };
    // An assistant that passes the user alone (HOME, USER, PATH) cannot say where an application
    // started from the desktop keeps its socket; the application's link in the user's private
    // runtime folder does. A data folder the relay is given is the one meant, and is kept to.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (!dataHome || dataHome[0] != '/')
        settings.linkPath = [] { return MCPBridge::socketLinkPath().value_or(std::string()); };
    settings.startApplication = [executable = relayAppBundleURL()] { startInBackground(executable); };
    settings.whyUnreachable = []() -> std::optional<std::string> {
        const std::expected<QString, QString> folder = Paths::socketFolder();
        if (folder)
            return std::nullopt;
        return "Pixoranda can't be reached: " + folder.error().toStdString()
            + ", so no folder can hold its socket. Make the data folder writable (or set XDG_DATA_HOME to a "
              "writable folder, for Pixoranda and for this relay), then try again.";
    };
    return settings;
}

}
