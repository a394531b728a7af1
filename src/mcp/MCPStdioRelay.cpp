#include "mcp/MCPStdioRelay.h"

#include "mcp/MCPBridge.h"
#include "mcp/McpCommandLine.h"
#include "mcp/MCPToolHelpers.h"
#include "model/Json.h"

#include <QStringDecoder>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

extern char** environ;

namespace pixoranda {

namespace {

constexpr std::size_t replyChunk = 262'144;
constexpr std::size_t inputChunk = 65'536;
constexpr int loggedCharacters = 1'200;
constexpr int attempts = 2;
constexpr const char* unreachableMessage
    = "Pixoranda isn't running and couldn't be started. Open Pixoranda from your applications menu, then try again.";

// One connection to the application. The reader thread owns the descriptor and closes it when it
// ends; anyone else only shuts it down, so its number cannot be reused while the reader still
// reads from it, and a late reader never touches a newer connection.
struct Connection {
    int fd = -1;
};

struct RelayState {
    std::mutex slotLock;
    std::shared_ptr<Connection> slot;
    // Whole lines only reach the output, one writer at a time.
    std::mutex outputLock;
    int output = STDOUT_FILENO;
};

void writeOutput(RelayState& state, std::string_view bytes)
{
    const std::lock_guard lock(state.outputLock);
    writeAllBytes(state.output, bytes);
}

// Empties the slot when it still holds this connection, and makes its reader stop.
void dropConnection(RelayState& state, const std::shared_ptr<Connection>& connection)
{
    const std::lock_guard lock(state.slotLock);
    if (state.slot == connection) {
        ::shutdown(connection->fd, SHUT_RDWR);
        state.slot.reset();
    }
}

void relayReaderThread(std::shared_ptr<Connection> connection, std::shared_ptr<RelayState> state)
{
    std::vector<char> buffer(replyChunk);
    std::string pending;
    for (;;) {
        const ssize_t count = ::read(connection->fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        const std::string_view chunk(buffer.data(), std::size_t(count));
        const void* found = ::memrchr(chunk.data(), '\n', chunk.size());
        if (!found) {
            pending.append(chunk);
            continue;
        }
        const std::size_t lastBreak = std::size_t(static_cast<const char*>(found) - chunk.data());
        if (pending.empty()) {
            writeOutput(*state, chunk.substr(0, lastBreak + 1));
        } else {
            pending.append(chunk.substr(0, lastBreak + 1));
            writeOutput(*state, pending);
            pending.clear();
        }
        pending.append(chunk.substr(lastBreak + 1));
    }
    if (!pending.empty())
        relayLog("dropped " + std::to_string(pending.size()) + " bytes of a reply that never ended.");
    relayLog("Pixoranda closed the connection; will reconnect on the next request.");
    {
        const std::lock_guard lock(state->slotLock);
        if (state->slot == connection)
            state->slot.reset();
    }
    ::close(connection->fd);
}

// A connected socket to the path, of a server that runs as our own user; -1 otherwise. Only a
// real connection logs a refusal: probes repeat every fraction of a second.
int connectToServer(const std::string& path, bool logRefusal)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        if (logRefusal)
            relayLog("the socket at " + path + " is not served by this user; not using it.");
        ::close(fd);
        return -1;
    }
    return fd;
}

bool probe(const std::string& path)
{
    const int fd = connectToServer(path, false);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Valid UTF-8 holding "tools/call": the first characters go to the log.
void logToolCall(std::string_view line)
{
    if (line.find("tools/call") == std::string_view::npos)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(line.data(), qsizetype(line.size())));
    if (decoder.hasError())
        return;
    relayLog("client sent: " + firstCharacters(text, loggedCharacters).toStdString());
}

// The connection to write to: the current one, or a new one, starting the application when
// nothing answers. The slot lock is held for the whole attempt.
std::shared_ptr<Connection> connection(const RelaySettings& settings, const std::shared_ptr<RelayState>& state)
{
    const std::lock_guard lock(state->slotLock);
    if (state->slot)
        return state->slot;
    if (!startAppAndWaitForSocket(settings, settings.startTimeout))
        return nullptr;
    const int fd = connectToServer(settings.socketPath(), true);
    if (fd < 0)
        return nullptr;
    auto made = std::make_shared<Connection>(Connection { fd });
    state->slot = made;
    std::thread(relayReaderThread, made, state).detach();
    return made;
}

void handleLine(std::string_view line, const RelaySettings& settings, const std::shared_ptr<RelayState>& state)
{
    logToolCall(line);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::shared_ptr<Connection> current = connection(settings, state);
        if (!current)
            continue;
        if (writeAllBytes(current->fd, line))
            return;
        dropConnection(*state, current);
    }
    if (const std::optional<std::string> reply = relayErrorLine(line))
        writeOutput(*state, *reply);
}

// Environment entries the started application needs to find the desktop, from the user's
// service manager, when the assistant gave the relay none of its own.
std::vector<std::string> desktopEnvironment()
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (started && text.size() < (1 << 20)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
        ::kill(child, SIGTERM); // ended already, or it took too long; SIGCHLD is ignored, so it is reaped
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

// This executable with "--background": the tray application without a window, in a session of
// its own with nothing on its standard streams. Nothing of a request reaches its arguments.
void startInBackground()
{
    const std::string executable = relayAppBundleURL();
    if (executable.empty())
        return;
    std::vector<std::string> extra = desktopEnvironment();
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    for (std::string& entry : extra)
        environment.push_back(entry.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The relay ignores both; the application must not inherit that.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = { const_cast<char*>(executable.c_str()), const_cast<char*>("--background"), nullptr };
    pid_t child = -1;
    posix_spawn(&child, executable.c_str(), &actions, &attributes, arguments, environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

}

RelaySettings RelaySettings::standard()
{
    RelaySettings settings;
    settings.socketPath = [] { return MCPBridge::socketURL().toStdString(); };
    settings.startApplication = startInBackground;
    return settings;
}

int connectToRelaySocket(const std::string& path) { return connectToServer(path, true); }

std::string relayAppBundleURL()
{
    char resolved[PATH_MAX];
    if (!::realpath("/proc/self/exe", resolved))
        return {};
    return resolved;
}

void relayLog(std::string_view message)
{
    std::string line = "[pixoranda-mcp] ";
    line += message;
    line += '\n';
    writeAllBytes(STDERR_FILENO, line);
}

bool writeAllBytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

bool startAppAndWaitForSocket(const RelaySettings& settings, double timeout)
{
    if (probe(settings.socketPath()))
        return true;
    relayLog("Starting Pixoranda\u2026");
    if (settings.startApplication)
        settings.startApplication();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe(settings.socketPath()))
            return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(settings.pollInterval));
    }
    return false;
}

std::optional<std::string> relayErrorLine(std::string_view line)
{
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("id"))
        return std::nullopt;
    const Json reply {
        { "jsonrpc", "2.0" },
        { "id", request["id"] },
        { "error", Json { { "code", -32000 }, { "message", unreachableMessage } } },
    };
    try {
        return reply.dump() + "\n";
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

int runRelay(const RelaySettings& settings)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Started applications are reaped by the system.
    std::signal(SIGCHLD, SIG_IGN);
    auto state = std::make_shared<RelayState>();
    state->output = settings.output;
    std::string pending;
    std::vector<char> buffer(inputChunk);
    for (;;) {
        const ssize_t count = ::read(settings.input, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pending.append(buffer.data(), std::size_t(count));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            handleLine(std::string_view(pending).substr(start, end + 1 - start), settings, state);
        pending.erase(0, start);
    }
    const std::lock_guard lock(state->slotLock);
    if (state->slot)
        ::shutdown(state->slot->fd, SHUT_RDWR);
    return 0;
}

void runMCPStdioRelay()
{
    const int status = runRelay(RelaySettings::standard());
    // At once: replies still on their way are not waited for.
    std::_Exit(status);
}

}
