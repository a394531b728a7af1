#include "mcp/MCPStdioRelay.h"

#include "mcp/JsonLine.h"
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
#include <expected>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace pixoranda {

namespace {

constexpr std::size_t replyChunk = 262'144;
constexpr std::size_t inputChunk = 65'536;
constexpr int loggedCharacters = 1'200;
constexpr int attempts = 2;

const std::string& parseErrorLine()
{
    static const std::string line = serializeReply(parseErrorReply()) + "\n";
    return line;
}

constexpr const char* longLineMessage
    = "Request too long: Pixoranda takes request lines of up to 64 MiB; this one was dropped up to its line break.";

const std::string& longLineReply()
{
    static const std::string line = serializeReply(parseErrorReply(longLineMessage)) + "\n";
    return line;
}

// Whether a line is a well-formed JSON object with an "id" of its own, read without building any
// value, so that a line nested too deep to be parsed costs no stack either.
class TopLevelIdFinder final {
public:
    bool hasId() const { return m_objectAtTop && m_hasId; }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t)
    {
        m_objectAtTop = m_objectAtTop || m_depth == 0;
        ++m_depth;
        return true;
    }
    bool key(Json::string_t& key)
    {
        m_hasId = m_hasId || (m_depth == 1 && key == "id");
        return true;
    }
    bool end_object() { return --m_depth, true; }
    bool start_array(std::size_t) { return ++m_depth, true; }
    bool end_array() { return --m_depth, true; }
    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&)
    {
        return false;
    }

private:
    std::size_t m_depth = 0;
    bool m_objectAtTop = false;
    bool m_hasId = false;
};

// A request that `parseJsonLine` refused only for its depth: its id cannot be copied back, so
// it gets the application's own parse error.
bool isRequestTooDeep(std::string_view line)
{
    TopLevelIdFinder finder;
    return Json::sax_parse(line.begin(), line.end(), &finder) && finder.hasId();
}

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
// nothing answers; otherwise what to tell the client, or nothing for the usual "isn't running".
// The slot lock is held for the whole attempt.
std::expected<std::shared_ptr<Connection>, std::string> connection(const RelaySettings& settings,
    const std::shared_ptr<RelayState>& state)
{
    const std::lock_guard lock(state->slotLock);
    if (state->slot)
        return state->slot;
    const std::string path = settings.socketPath();
    if (std::optional<std::string> wrong = socketPathProblem(path)) {
        relayLog(*wrong);
        return std::unexpected(std::move(*wrong));
    }
    if (!startAppAndWaitForSocket(settings, settings.startTimeout))
        return std::unexpected(std::string());
    const int fd = connectToServer(settings.socketPath(), true);
    if (fd < 0)
        return std::unexpected(std::string());
    auto made = std::make_shared<Connection>(Connection { fd });
    state->slot = made;
    std::thread(relayReaderThread, made, state).detach();
    return made;
}

void handleLine(std::string_view line, const RelaySettings& settings, const std::shared_ptr<RelayState>& state)
{
    logToolCall(line);
    std::string failure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto current = connection(settings, state);
        if (!current) {
            failure = current.error();
            if (!failure.empty())
                break; // a second attempt would find the same
            continue;
        }
        if (writeAllBytes((*current)->fd, line))
            return;
        dropConnection(*state, *current);
    }
    const std::optional<std::string> reply = failure.empty() ? relayErrorLine(line) : relayErrorLine(line, failure);
    if (reply)
        writeOutput(*state, *reply);
}

// Cuts standard input into lines. Every byte is looked at once however long its line grows, and
// a line the application would not take is refused as soon as it passes that size: the client
// hears so at once, and the rest of the line is dropped up to its line feed.
class LineSplitter final {
public:
    template <typename OnLine, typename OnTooLong>
    void add(std::string_view bytes, OnLine&& onLine, OnTooLong&& onTooLong)
    {
        while (!bytes.empty()) {
            const std::size_t end = bytes.find('\n');
            if (m_dropping) {
                if (end == std::string_view::npos)
                    return;
                m_dropping = false;
                bytes.remove_prefix(end + 1);
                continue;
            }
            const std::size_t length = m_pending.size() + (end == std::string_view::npos ? bytes.size() : end);
            if (length >= MCPBridge::bufferLimit) {
                release();
                m_dropping = end == std::string_view::npos;
                onTooLong();
                if (m_dropping)
                    return;
                bytes.remove_prefix(end + 1);
                continue;
            }
            if (end == std::string_view::npos) {
                m_pending.append(bytes);
                return;
            }
            if (m_pending.empty()) {
                onLine(bytes.substr(0, end + 1));
            } else {
                m_pending.append(bytes.substr(0, end + 1));
                onLine(std::string_view(m_pending));
                release();
            }
            bytes.remove_prefix(end + 1);
        }
    }

private:
    // A long line's memory goes back at once; a short one's stays for the next.
    void release()
    {
        if (m_pending.capacity() > keptCapacity)
            std::string().swap(m_pending);
        else
            m_pending.clear();
    }
    static constexpr std::size_t keptCapacity = 1 << 20;

    std::string m_pending;
    bool m_dropping = false;
};

}

int connectToRelaySocket(const std::string& path) { return connectToServer(path, true); }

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
    const std::string path = settings.socketPath();
    if (const std::optional<std::string> wrong = socketPathProblem(path)) {
        relayLog(*wrong); // no application could listen there either
        return false;
    }
    if (probe(path))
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

std::optional<std::string> socketPathProblem(const std::string& path)
{
    if (path.size() <= MCPBridge::socketPathLimit)
        return std::nullopt;
    return "Pixoranda can't be reached: its socket path " + path + " is " + std::to_string(path.size())
        + " bytes long, and a Unix socket path holds at most " + std::to_string(MCPBridge::socketPathLimit)
        + ". Set XDG_DATA_HOME to a shorter folder, for Pixoranda and for this relay, then try again.";
}

std::optional<std::string> relayErrorLine(std::string_view line, std::string_view message)
{
    const std::optional<Json> request = parseJsonLine(line);
    if (!request)
        return isRequestTooDeep(line) ? std::optional(parseErrorLine()) : std::nullopt;
    if (!request->is_object() || !request->contains("id"))
        return std::nullopt;
    const Json reply {
        { "jsonrpc", "2.0" },
        { "id", (*request)["id"] },
        { "error", Json { { "code", -32000 }, { "message", message } } },
    };
    return serializeReply(reply) + "\n";
}

int runRelay(const RelaySettings& settings)
{
    std::signal(SIGPIPE, SIG_IGN);
    // The relay waits for the children it starts; an ignored SIGCHLD, which an assistant may hand
    // down, would let the system reap them and give their numbers to others meanwhile.
    std::signal(SIGCHLD, SIG_DFL);
    auto state = std::make_shared<RelayState>();
    state->output = settings.output;
    LineSplitter lines;
    const auto onLine = [&](std::string_view line) { handleLine(line, settings, state); };
    const auto onTooLong = [&] {
        relayLog(longLineMessage);
        writeOutput(*state, longLineReply());
    };
    std::vector<char> buffer(inputChunk);
    for (;;) {
        const ssize_t count = ::read(settings.input, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        lines.add(std::string_view(buffer.data(), std::size_t(count)), onLine, onTooLong);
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
