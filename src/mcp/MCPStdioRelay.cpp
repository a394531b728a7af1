#include "mcp/MCPStdioRelay.h"

#include "mcp/JsonLine.h"
#include "mcp/MCPBridge.h"
#include "mcp/McpCommandLine.h"
#include "mcp/MCPToolHelpers.h"
#include "mcp/RelayLineFacts.h"
#include "model/Json.h"

#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <ranges>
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

std::string errorLineFor(const Json& id, std::string_view message)
{
    const Json reply {
        { "jsonrpc", "2.0" },
        { "id", id },
        { "error", Json { { "code", -32000 }, { "message", message } } },
    };
    return serializeReply(reply) + "\n";
}

// One connection to the application, closed when the last of its holders lets it go: the slot,
// its reader and a line being written. Others only shut it down, so its number cannot be reused
// while anyone still reads or writes it, and a late reader never touches a newer connection.
struct Connection {
    int fd = -1;
    std::string path; // where it was made, to ask once it ends whether the application still answers
    pid_t server = 0; // the application's process, as the socket names it; 0 when unknown
    // The relay shut it as it ends: its end is no news of the application.
    std::atomic<bool> endedByRelay { false };

    // Under the relay's `owedLock`.
    bool readsDone = false; // its reader has read its end: all the application said on it is known
    bool ended = false; // and has answered the requests delivered on it; a later one is its writer's
    std::string lostMessage; // once ended: what a request left unanswered is told
    // While the application has only refused requests here, its sentence, for the ones it never
    // got to; any other reply clears it.
    std::optional<std::string> refusal;
    bool onlyRefused = true;

    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

using Clock = std::chrono::steady_clock;

// The relay's input, and whether its writer has closed it. Once it has, the relay goes on only
// while the application makes progress (takes our bytes, answers, or is being started), and
// gives up a second after the last of it.
struct InputWatch {
    // Under a second: the relay ends within one of its input closing when nothing moves.
    static constexpr auto patience = std::chrono::milliseconds(800);
    int fd = STDIN_FILENO;
    bool closed = false; // main thread only
    Clock::time_point closedAt;
    std::atomic<Clock::rep> lastProgress { 0 };

    void noteProgress() { lastProgress = Clock::now().time_since_epoch().count(); }
    void noteClosed()
    {
        if (!closed)
            closed = true, closedAt = Clock::now();
    }
    // The time left before the relay gives up; none while the input is open.
    std::optional<Clock::duration> patienceLeft() const
    {
        if (!closed)
            return std::nullopt;
        const Clock::time_point progress { Clock::duration(lastProgress.load()) };
        return std::max(closedAt, progress) + patience - Clock::now();
    }
    bool givesUp() const
    {
        const auto left = patienceLeft();
        return left && *left <= Clock::duration::zero();
    }
    // Waits up to `milliseconds`, noticing meanwhile that the writer closes the input. A pipe
    // reports its hang-up while unread bytes remain: the lines left are still read and sent.
    void wait(int milliseconds)
    {
        if (closed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        pollfd watch { fd, POLLRDHUP, 0 };
        int ready;
        do
            ready = ::poll(&watch, 1, milliseconds);
        while (ready < 0 && errno == EINTR);
        if (ready > 0 && (watch.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)))
            noteClosed();
    }
};

// A request the relay has taken from its input and not answered yet.
struct Owed {
    Json id;
    std::shared_ptr<Connection> on; // the connection it is written to; none while it waits for one
    bool delivered = false; // written whole: its reply, or its connection's end, answers it
};

struct RelayState {
    std::mutex slotLock;
    std::shared_ptr<Connection> slot;
    // Whole lines only reach the output, one writer at a time.
    std::mutex outputLock;
    int output = STDOUT_FILENO;
    bool closing = false; // under outputLock: the relay has answered what is left, and ends
    // What the relay owes its client, in the order it was taken. A request leaves only with its
    // answer: under `outputLock` as well, in the same step as the line that answers it goes out
    // (or, once the relay ends, is put with its late answers), so whichever of its reply, its
    // connection's end, its writer and the relay's end comes first answers it, and only that one.
    std::mutex owedLock; // taken after `outputLock` when both are held
    std::map<std::uint64_t, Owed> owed;
    std::uint64_t nextTicket = 1;
    std::condition_variable readsDone; // a connection's reader has read its end
    // Main thread: the relay's own answers once it has given up, written as it ends.
    std::string lateAnswers;
    InputWatch input;
    std::function<void(RelayStep)> reached;

    void reach(RelayStep step) const
    {
        if (reached)
            reached(step);
    }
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


// A server's answer to one connect, without waiting: one whose backlog is full (stopped, or
// swamped) is there but busy.
struct Reach {
    int fd = -1;
    bool busy = false;
    std::string path;
    pid_t server = 0;
};

// A connection to the path, of a server that runs as our own user. Only a first attempt logs a
// refusal: the later ones repeat every fraction of a second.
Reach connectOnce(const std::string& path, bool logRefusal)
{
    Reach reach;
    reach.path = path;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return reach;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return reach;
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        reach.busy = errno == EAGAIN;
        ::close(fd);
        return reach;
    }
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        if (logRefusal)
            relayLog("the socket at " + path + " is not served by this user; not using it.");
        ::close(fd);
        return reach;
    }
    // Reads block in the reader thread; writes wait in poll() beside the input.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    reach.fd = fd;
    reach.server = peer.pid;
    return reach;
}

// The socket, then the link when the relay has one that leads elsewhere.
Reach connectAny(const RelaySettings& settings, bool logRefusal)
{
    const Reach own = connectOnce(settings.socketPath(), logRefusal);
    if (own.fd >= 0 || !settings.linkPath)
        return own;
    const std::string link = settings.linkPath();
    if (link.empty() || link == own.path)
        return own;
    Reach linked = connectOnce(link, logRefusal);
    linked.busy = linked.busy || own.busy;
    return linked;
}

enum class Outcome { done, failed, inputEnded };

struct Made {
    Reach reach;
    Outcome outcome = Outcome::failed;
};

// The connection that answers first, starting the application when nobody listens. With
// `input`, the wait ends once that input has closed and the application makes no progress: a
// start under way, within its bound, is progress; a busy application that takes nobody is not.
Made connectOrStart(const RelaySettings& settings, double timeout, InputWatch* input)
{
    Made made { connectAny(settings, true) };
    if (made.reach.fd >= 0)
        return made.outcome = Outcome::done, made;
    // A busy server is there: it is waited for, not started a second time.
    const bool starting = !made.reach.busy;
    if (starting) {
        relayLog("Starting Pixoranda\u2026");
        if (settings.startApplication)
            settings.startApplication();
    }
    const int pollMs = std::max(1, int(settings.pollInterval * 1000));
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
    while (Clock::now() < deadline) {
        made.reach = connectAny(settings, false);
        if (made.reach.fd >= 0)
            return made.outcome = Outcome::done, made;
        if (!input) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
            continue;
        }
        if (starting)
            input->noteProgress();
        input->wait(pollMs);
        if (input->givesUp())
            return made.outcome = Outcome::inputEnded, made;
    }
    return made;
}

// Every byte to the application, waiting as long as it takes them; once the input has closed,
// only as long as it makes progress.
Outcome sendWatchingInput(int fd, std::string_view bytes, InputWatch& input)
{
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            bytes.remove_prefix(std::size_t(written));
            input.noteProgress();
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (input.givesUp())
                return Outcome::inputEnded;
            const auto left = input.patienceLeft();
            const int timeout = left ? int(std::chrono::ceil<std::chrono::milliseconds>(*left).count()) : -1;
            pollfd watch[2] { { fd, POLLOUT, 0 }, { input.fd, POLLRDHUP, 0 } };
            if (::poll(watch, input.closed ? 1 : 2, timeout) < 0 && errno != EINTR)
                return Outcome::failed;
            if (!input.closed && (watch[1].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)))
                input.noteClosed();
            continue;
        }
        return Outcome::failed;
    }
    return Outcome::done;
}

// A process that has not ended (a zombie has).
bool processRuns(pid_t pid)
{
    if (pid <= 0)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[512] {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

// What a request the application never answered is told: the application's own refusal, or
// whether it went on running without this connection or went away. A process that ends closes
// its connections a moment before its listening socket, so its end is waited for briefly before
// the socket is asked.
std::string lostMessage(RelayState& state, Connection& connection)
{
    {
        const std::lock_guard lock(state.owedLock);
        if (connection.refusal)
            return *connection.refusal;
    }
    if (connection.server > 0) {
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (processRuns(connection.server) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!processRuns(connection.server))
            return relayAppQuitMessage;
    }
    const Reach probe = connectOnce(connection.path, false);
    if (probe.fd >= 0)
        ::close(probe.fd);
    return probe.fd >= 0 || probe.busy ? relayDroppedMessage : relayAppQuitMessage;
}

// The oldest request owed on `connection` under `id`; under `owedLock`.
std::map<std::uint64_t, Owed>::iterator owedOn(RelayState& state, const Connection& connection, const Json& id)
{
    return std::ranges::find_if(state.owed, [&](const auto& entry) {
        return entry.second.on.get() == &connection && entry.second.id == id;
    });
}

// Passes replies on, taking the requests they answer off in the same step: once the relay has
// answered what is left itself, a reply that comes later is not a second answer. A refusal that
// answers no request (the application turning a client away at once, with a null id) is not
// passed on: the requests sent on this connection are answered with it by their own ids.
void passReplies(Connection& connection, RelayState& state, std::string_view lines)
{
    const std::lock_guard output(state.outputLock);
    if (state.closing)
        return;
    std::optional<std::string> kept; // the lines passed on, once one is not
    {
        const std::lock_guard lock(state.owedLock);
        for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string_view::npos; start = end + 1) {
            const std::string_view line = lines.substr(start, end + 1 - start);
            const ReplyFacts facts = replyFacts(line.substr(0, line.size() - 1));
            if (!facts.id.is_null()) {
                if (const auto answered = owedOn(state, connection, facts.id); answered != state.owed.end())
                    state.owed.erase(answered);
            }
            if (facts.refusal && connection.onlyRefused) {
                connection.refusal = facts.refusal;
            } else {
                connection.onlyRefused = false;
                connection.refusal.reset();
            }
            const bool toNobody = facts.refusal && facts.id.is_null();
            if (toNobody && !kept)
                kept.emplace(lines.substr(0, start));
            else if (kept && !toNobody)
                kept->append(line);
        }
    }
    writeAllBytes(state.output, kept ? std::string_view(*kept) : lines);
}

// The connection has ended: the requests delivered on it and not answered are answered with
// `message`, in one step with taking them off, and a request delivered later is its writer's.
void answerLost(RelayState& state, const std::shared_ptr<Connection>& connection, const std::string& message)
{
    const std::lock_guard output(state.outputLock);
    std::vector<Json> lost;
    {
        const std::lock_guard lock(state.owedLock);
        connection->ended = true;
        connection->lostMessage = message;
        for (auto entry = state.owed.begin(); entry != state.owed.end();) {
            if (entry->second.on == connection && entry->second.delivered) {
                lost.push_back(std::move(entry->second.id));
                entry = state.owed.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    if (lost.empty())
        return;
    relayLog("answered " + std::to_string(lost.size()) + " request(s) left unanswered: " + message);
    for (const Json& id : lost)
        writeAllBytes(state.output, errorLineFor(id, message));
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
        state->input.noteProgress();
        const std::string_view chunk(buffer.data(), std::size_t(count));
        const void* found = ::memrchr(chunk.data(), '\n', chunk.size());
        if (!found) {
            pending.append(chunk);
            continue;
        }
        const std::size_t lastBreak = std::size_t(static_cast<const char*>(found) - chunk.data());
        if (pending.empty()) {
            passReplies(*connection, *state, chunk.substr(0, lastBreak + 1));
        } else {
            pending.append(chunk.substr(0, lastBreak + 1));
            passReplies(*connection, *state, pending);
            pending.clear();
        }
        pending.append(chunk.substr(lastBreak + 1));
    }
    if (!pending.empty())
        relayLog("dropped " + std::to_string(pending.size()) + " bytes of a reply that never ended.");
    const bool byRelay = connection->endedByRelay;
    if (!byRelay)
        relayLog("Pixoranda closed the connection; will reconnect on the next request.");
    {
        const std::lock_guard lock(state->slotLock);
        if (state->slot == connection)
            state->slot.reset();
    }
    {
        const std::lock_guard lock(state->owedLock);
        connection->readsDone = true;
    }
    state->readsDone.notify_all();
    // Working out what to tell the requests left is progress: the relay's end waits for it.
    state->input.noteProgress();
    state->reach(RelayStep::connectionEnded);
    // The relay ends, and has answered everything itself.
    if (!byRelay)
        answerLost(*state, connection, lostMessage(*state, *connection));
    state->reach(RelayStep::readerDone);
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

// Why no connection was made: what to tell the client (empty for the usual "isn't running"), or
// that the input ended meanwhile.
struct NoConnection {
    std::string message;
    bool inputEnded = false;
};

// The connection to write to: the current one, or a new one, starting the application when
// nothing answers. The slot lock is held for the whole attempt.
std::expected<std::shared_ptr<Connection>, NoConnection> connection(const RelaySettings& settings,
    const std::shared_ptr<RelayState>& state)
{
    const std::lock_guard lock(state->slotLock);
    if (state->slot)
        return state->slot;
    const std::string path = settings.socketPath();
    if (std::optional<std::string> wrong = socketPathProblem(path)) {
        relayLog(*wrong);
        return std::unexpected(NoConnection { std::move(*wrong) });
    }
    // Where no folder can hold a socket, no application started now could be reached either.
    if (std::optional<std::string> why = settings.whyUnreachable ? settings.whyUnreachable() : std::nullopt) {
        relayLog(*why);
        return std::unexpected(NoConnection { std::move(*why) });
    }
    // The connection that answers is the one used: a probe beforehand would take a place of its own
    // among the application's clients while this one arrives.
    const Made made = connectOrStart(settings, settings.startTimeout, &state->input);
    if (made.outcome != Outcome::done)
        return std::unexpected(NoConnection { {}, made.outcome == Outcome::inputEnded });
    auto connection = std::make_shared<Connection>();
    connection->fd = made.reach.fd;
    connection->path = made.reach.path;
    connection->server = made.reach.server;
    state->slot = connection;
    std::thread(relayReaderThread, connection, state).detach();
    return connection;
}

// A request taken from the input: owed from now on.
std::uint64_t owe(RelayState& state, Json id)
{
    const std::lock_guard lock(state.owedLock);
    const std::uint64_t ticket = state.nextTicket++;
    state.owed.emplace(ticket, Owed { std::move(id), nullptr, false });
    return ticket;
}

// The request is about to be written to `connection`: a reply there answers it.
void sendOn(RelayState& state, std::uint64_t ticket, const std::shared_ptr<Connection>& connection)
{
    const std::lock_guard lock(state.owedLock);
    if (const auto entry = state.owed.find(ticket); entry != state.owed.end())
        entry->second.on = connection;
}

// Answers the request with an error that says why, unless it is answered already.
void answer(RelayState& state, std::uint64_t ticket, std::string_view message)
{
    const std::lock_guard output(state.outputLock);
    Json id;
    {
        const std::lock_guard lock(state.owedLock);
        const auto entry = state.owed.find(ticket);
        if (entry == state.owed.end())
            return;
        id = std::move(entry->second.id);
        state.owed.erase(entry);
    }
    if (!state.closing)
        writeAllBytes(state.output, errorLineFor(id, message));
}

// The request written whole: from now on its reply, or its connection's end, answers it; a
// connection whose reader has answered what it left already has nobody left to, so it is answered here.
void settleDelivered(RelayState& state, std::uint64_t ticket)
{
    std::string message;
    {
        const std::lock_guard lock(state.owedLock);
        const auto entry = state.owed.find(ticket);
        if (entry == state.owed.end())
            return; // answered already
        if (!entry->second.on->ended) {
            entry->second.delivered = true;
            return;
        }
        message = entry->second.on->lostMessage;
    }
    answer(state, ticket, message);
}

// The request not written whole: taken back, to be sent again or answered by the relay. False
// when it has been answered meanwhile.
bool withdraw(RelayState& state, std::uint64_t ticket)
{
    const std::lock_guard lock(state.owedLock);
    const auto entry = state.owed.find(ticket);
    if (entry == state.owed.end())
        return false;
    entry->second.on.reset();
    return true;
}

// The application's refusal of this client, when it turned it away: it then closes the
// connection at once, perhaps before a line written to it was taken. What it said is read to
// the end by the reader, which the close lets finish at once; a reader held up by an output
// nobody reads is not waited for long.
std::optional<std::string> refusalOf(RelayState& state, Connection& connection)
{
    std::unique_lock lock(state.owedLock);
    state.readsDone.wait_for(lock, std::chrono::milliseconds(500), [&] { return connection.readsDone; });
    return connection.refusal;
}

// False once the input has ended while the line waited.
bool handleLine(std::string_view line, const RelaySettings& settings, const std::shared_ptr<RelayState>& state)
{
    logToolCall(line);
    std::optional<std::uint64_t> ticket;
    if (std::optional<Json> id = answeredRequestId(line))
        ticket = owe(*state, std::move(*id));
    std::string failure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto current = connection(settings, state);
        if (!current) {
            if (current.error().inputEnded) {
                // A request taken is answered as the relay ends, with what else it owes.
                const std::optional<std::string> reply = ticket ? std::nullopt : relayErrorLine(line, relayStalledMessage);
                if (reply)
                    state->lateAnswers += *reply;
                return false;
            }
            failure = current.error().message;
            if (!failure.empty())
                break; // a second attempt would find the same
            continue;
        }
        if (ticket)
            sendOn(*state, *ticket, *current);
        const Outcome sent = sendWatchingInput((*current)->fd, line, state->input);
        if (sent == Outcome::inputEnded)
            return false;
        if (sent == Outcome::done) {
            if (ticket)
                settleDelivered(*state, *ticket);
            return true;
        }
        if (ticket && !withdraw(*state, *ticket))
            return true;
        dropConnection(*state, *current);
        // Refused, another attempt would be refused as well.
        if (std::optional<std::string> refusal = refusalOf(*state, **current)) {
            failure = std::move(*refusal);
            break;
        }
    }
    const std::string_view message = failure.empty() ? std::string_view(relayUnreachableMessage) : failure;
    if (ticket)
        answer(*state, *ticket, message);
    else if (const std::optional<std::string> reply = relayErrorLine(line, message))
        writeOutput(*state, *reply);
    return true;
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

int connectStartingApp(const RelaySettings& settings, double timeout)
{
    if (const std::optional<std::string> wrong = socketPathProblem(settings.socketPath())) {
        relayLog(*wrong); // no application could listen there either
        return -1;
    }
    return connectOrStart(settings, timeout, nullptr).reach.fd;
}

bool startAppAndWaitForSocket(const RelaySettings& settings, double timeout)
{
    const int fd = connectStartingApp(settings, timeout);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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
    return errorLineFor((*request)["id"], message);
}

// The input has ended: the replies still owed are passed on while the application makes
// progress; what it leaves unanswered then is answered here, each request once.
void finishAfterInput(const std::shared_ptr<RelayState>& shared)
{
    RelayState& state = *shared;
    state.reach(RelayStep::finishing);
    const auto owes = [&] {
        const std::lock_guard lock(state.owedLock);
        return !state.owed.empty();
    };
    while (owes() && !state.input.givesUp())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A reader stuck on an output nobody reads holds the lock: the relay ends all the same. Tried
    // rather than waited for with a timeout: a timed wait goes through pthread_mutex_clocklock,
    // which ThreadSanitizer does not see, and it would take this whole step for a race.
    std::unique_lock output(state.outputLock, std::defer_lock);
    for (const auto until = Clock::now() + std::chrono::milliseconds(100); !output.try_lock() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!output)
        return;
    state.closing = true;
    {
        const std::lock_guard lock(state.owedLock);
        for (const auto& [ticket, owed] : state.owed) {
            const bool lostWithItsConnection = owed.on && owed.on->ended;
            state.lateAnswers += errorLineFor(owed.id, lostWithItsConnection ? owed.on->lostMessage : relayStalledMessage);
        }
        state.owed.clear();
    }
    std::shared_ptr<Connection> open;
    {
        const std::lock_guard lock(state.slotLock);
        open = state.slot;
    }
    if (open) {
        open->endedByRelay = true;
        ::shutdown(open->fd, SHUT_RDWR);
    }
    output.unlock();
    if (state.lateAnswers.empty())
        return;
    // Written from a thread that the process's end cuts short: an output nobody reads does not
    // keep the relay from ending.
    auto written = std::make_shared<std::atomic<bool>>(false);
    std::thread([shared, written] {
        writeAllBytes(shared->output, shared->lateAnswers);
        *written = true;
    }).detach();
    const auto until = Clock::now() + std::chrono::milliseconds(150);
    while (!*written && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int runRelay(const RelaySettings& settings)
{
    std::signal(SIGPIPE, SIG_IGN);
    // The relay waits for the children it starts; an ignored SIGCHLD, which an assistant may hand
    // down, would let the system reap them and give their numbers to others meanwhile.
    std::signal(SIGCHLD, SIG_DFL);
    auto state = std::make_shared<RelayState>();
    state->output = settings.output;
    state->input.fd = settings.input;
    state->reached = settings.reached;
    LineSplitter lines;
    bool gaveUp = false;
    const auto onLine = [&](std::string_view line) {
        if (!gaveUp)
            gaveUp = !handleLine(line, settings, state);
        else if (const std::optional<std::string> reply = relayErrorLine(line, relayStalledMessage))
            state->lateAnswers += *reply;
    };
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
        if (gaveUp)
            break;
    }
    state->input.noteClosed();
    finishAfterInput(state);
    state->reach(RelayStep::exiting);
    return 0;
}

void runMCPStdioRelay()
{
    const int status = runRelay(RelaySettings::standard());
    // At once: replies still on their way are not waited for.
    std::_Exit(status);
}

}
