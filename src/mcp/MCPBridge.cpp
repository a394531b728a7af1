#include "mcp/MCPBridge.h"

#include "mcp/JsonLine.h"
#include "mcp/MCPServer.h"
#include "platform/FreeMemory.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RuntimeFolder.h"
#include "platform/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixoranda {

namespace {

constexpr int backlog = 8;

void logWhy(const QString& message) { logLine("[Pixoranda MCP] ", message); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The address of a path that fits, and its real length.
socklen_t fillAddress(sockaddr_un& address, const QByteArray& path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + 1);
}

bool onlySpacesAndReturns(std::string_view line)
{
    return line.find_first_not_of(" \r") == std::string_view::npos;
}

const std::string& parseErrorLine()
{
    static const std::string line = serializeReply(
        Json { { "jsonrpc", "2.0" }, { "id", nullptr }, { "error", Json { { "code", -32700 }, { "message", "Parse error" } } } });
    return line;
}

// A client that connected and went without sending a byte: a probe asking whether anyone listens.
bool peerHasLeft(int fd)
{
    pollfd peer { fd, POLLRDHUP, 0 };
    if (::poll(&peer, 1, 0) <= 0 || !(peer.revents & (POLLHUP | POLLRDHUP)))
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::string refusalLine(const Json& id)
{
    return serializeReply(Json {
        { "jsonrpc", "2.0" },
        { "id", id },
        { "error",
            Json { { "code", -32000 },
                { "message",
                    std::string(MCPBridge::refusalOpening) + std::to_string(MCPBridge::connectionLimit)
                        + " agent connections. Close one of them (or restart the assistant), then try again." } } },
    }) + "\n";
}

// The socket's folder must be a directory of this user, not a link, and private: others could
// otherwise swap the socket under us or reach it.
bool makePrivateFolder(const QString& folder)
{
    Paths::ensureFolder(folder);
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        logWhy(QStringLiteral("agent server off: cannot create the folder %1: %2").arg(folder, systemError(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        logWhy(QStringLiteral("agent server off: %1 is not a folder of this user").arg(folder));
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), info.st_mode & 07700) != 0) {
        logWhy(QStringLiteral("agent server off: cannot make %1 private: %2").arg(folder, systemError(errno)));
        return false;
    }
    return true;
}

}

// Received bytes, read straight into place: no zero-filling of the space a read may use, and
// growth by realloc, which moves large blocks by remapping pages rather than copying them.
class ReceiveBuffer final {
public:
    ReceiveBuffer() = default;
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;
    ~ReceiveBuffer() { std::free(m_data); }

    std::size_t size() const { return m_size; }
    std::string_view bytes() const { return { m_data, m_size }; }

    // Room for `count` more bytes at spare(); false when memory runs out.
    bool reserveSpare(std::size_t count)
    {
        if (m_capacity - m_size >= count)
            return true;
        const std::size_t capacity = std::max(m_capacity * 2, m_size + count);
        char* data = static_cast<char*>(std::realloc(m_data, capacity));
        if (!data)
            return false;
        m_data = data;
        m_capacity = capacity;
        return true;
    }
    char* spare() { return m_data + m_size; }
    void grow(std::size_t count) { m_size += count; }

    // Drops the first `count` bytes; a buffer that held a long line gives its memory back.
    void consume(std::size_t count)
    {
        std::memmove(m_data, m_data + count, m_size - count);
        m_size -= count;
        if (m_capacity > 4 * MCPBridge::readChunk && m_size < MCPBridge::readChunk) {
            if (char* data = static_cast<char*>(std::realloc(m_data, MCPBridge::readChunk))) {
                m_data = data;
                m_capacity = MCPBridge::readChunk;
            }
        }
    }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct MCPBridge::Connection {
    int fd = -1;
    std::uint64_t serial = 0;
    ReceiveBuffer buffer; // received, not yet split into lines
    std::size_t scanned = 0; // bytes of `buffer` already searched for a line feed
    bool linesWaiting = false; // `buffer` holds whole lines held back by the bound
    // They wait for the client to read its replies: its socket is read on, what it sends kept.
    bool repliesUnread = false;
    std::size_t unanswered = 0; // requests handed to the server whose answer has not come back
    std::string output; // replies not yet written
    std::size_t written = 0; // bytes of `output` already sent
    std::uint32_t events = EPOLLIN; // what the queue watches the socket for
    bool writeFailed = false;
    bool inputEnded = false; // the client shut its write side: it is read no more

    // Everything it sent is answered and written.
    bool isDone() const { return inputEnded && buffer.size() == 0 && unanswered == 0 && unsent() == 0; }

    std::size_t unsent() const { return output.size() - written; }
};

// A client past the cap, kept only to answer what it asks with the refusal.
struct MCPBridge::Refused {
    using Clock = std::chrono::steady_clock;
    int fd = -1;
    std::uint64_t serial = 0;
    std::string buffer; // received, not yet split into lines
    bool answered = false;
    Clock::time_point accepted = Clock::now();
    Clock::time_point lastHeard = accepted;

    Clock::time_point closesAt() const
    {
        return std::min(lastHeard + std::chrono::milliseconds(refusalQuietMs),
            accepted + std::chrono::milliseconds(refusalLifetimeMs));
    }
};

// Answers finished on the GUI thread wait here for the bridge; the first one of a batch schedules
// their delivery, so a burst of replies costs one wake-up and one write per connection. A request
// that ends without a reply (its answer is nothing) comes back all the same: it is answered.
struct MCPBridge::ReplyRoute {
    struct Pending {
        std::optional<Json> reply;
        int fd;
        std::uint64_t serial;
    };
    std::mutex mutex;
    MCPBridge* bridge = nullptr;
    std::vector<Pending> pending;

    void post(Pending answer)
    {
        std::lock_guard lock(mutex);
        if (!bridge)
            return;
        pending.push_back(std::move(answer));
        if (pending.size() == 1)
            bridge->m_queue.async([target = bridge] { target->deliverReplies(); });
    }
};

// A one-shot timer the bridge's queue waits on. Made while descriptors are still to be had, so it
// works when the process has run out of them.
class MCPBridge::Timer final {
public:
    Timer(PollQueue& queue, std::function<void()> fired)
        : m_queue(queue)
        , m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
    {
        if (m_fd >= 0)
            m_queue.watch(m_fd, EPOLLIN, [this, fired = std::move(fired)](std::uint32_t) {
                std::uint64_t expirations;
                if (::read(m_fd, &expirations, sizeof expirations) > 0)
                    fired();
            });
    }
    ~Timer()
    {
        if (m_fd < 0)
            return;
        m_queue.unwatch(m_fd);
        ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }
    void start(int milliseconds)
    {
        itimerspec when {};
        when.it_value.tv_sec = milliseconds / 1000;
        when.it_value.tv_nsec = long(milliseconds % 1000) * 1000000;
        ::timerfd_settime(m_fd, 0, &when, nullptr);
    }

private:
    PollQueue& m_queue;
    int m_fd;
};

MCPBridge& MCPBridge::shared()
{
    static MCPBridge bridge(MCPServer::shared());
    return bridge;
}

MCPBridge::MCPBridge(MCPServer& server, std::size_t takenOutput)
    : m_server(server)
    , m_takenOutput(takenOutput)
    , m_route(std::make_shared<ReplyRoute>())
{
    m_route->bridge = this;
    m_turns = std::make_shared<MCPRequestTurns>([server = &m_server, route = m_route](MCPRequestTurns::Request request) {
        const int fd = request.fd;
        const std::uint64_t serial = request.client;
        try {
            server->dispatchMethod(request.message, [route, fd, serial](std::optional<Json> reply) {
                route->post({ std::move(reply), fd, serial });
            });
        } catch (const std::exception& error) {
            // The request counts as answered, or its connection would wait for it for ever.
            logWhy(QStringLiteral("a request failed without a reply: %1").arg(QString::fromUtf8(error.what())));
            route->post({ std::nullopt, fd, serial });
        }
    });
}

MCPBridge::~MCPBridge()
{
    stop();
    m_turns->close();
    std::lock_guard lock(m_route->mutex);
    m_route->bridge = nullptr;
}

QString MCPBridge::socketURL()
{
    if (socketURLOverride)
        return *socketURLOverride;
    return Paths::socketFolder().value_or(Paths::dataFolder()) + QStringLiteral("/mcp.sock");
}

std::optional<std::string> MCPBridge::socketLinkPath(bool createFolder)
{
    const std::optional<std::string> folder = RuntimeFolder::privateFolder(createFolder);
    if (!folder)
        return std::nullopt;
    return *folder + "/pixoranda-mcp.sock";
}

// The link is made beside its final name and renamed over it, so a helper looking for it finds the
// old one or the new one, never none. A socket chosen for a test is nobody's application: it is not
// announced.
void MCPBridge::publishSocketLink()
{
    if (socketURLOverride)
        return;
    const std::optional<std::string> link = socketLinkPath(true);
    if (!link) {
        logWhy(QStringLiteral("no private runtime folder for the link to the agent socket: helpers started without "
                              "the desktop's environment look for it at its default place only"));
        return;
    }
    const QByteArray target = QFile::encodeName(m_boundPath);
    const std::string made = *link + "." + std::to_string(::getpid());
    ::unlink(made.c_str());
    if (::symlink(target.constData(), made.c_str()) != 0 || ::rename(made.c_str(), link->c_str()) != 0) {
        logWhy(QStringLiteral("cannot link %1 to the agent socket: %2").arg(QString::fromStdString(*link), systemError(errno)));
        ::unlink(made.c_str());
        return;
    }
    m_linkPath = *link;
}

// Only a link that still leads to this bridge's socket: a later copy may have pointed it at its own.
void MCPBridge::withdrawSocketLink()
{
    if (m_linkPath.empty())
        return;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(m_linkPath.c_str(), target, sizeof target);
    if (length > 0 && QByteArray(target, length) == QFile::encodeName(m_boundPath))
        ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

void MCPBridge::start()
{
    m_queue.async([this, path = socketURL()] { listen(path); });
}

void MCPBridge::stop()
{
    m_queue.sync([this] { shutdown(); });
}

bool MCPBridge::isListening()
{
    bool listening = false;
    m_queue.sync([&] { listening = m_listenFD != -1; });
    return listening;
}

std::size_t MCPBridge::connectionCount()
{
    std::size_t count = 0;
    m_queue.sync([&] { count = m_connections.size(); });
    return count;
}

std::size_t MCPBridge::unsentBytes()
{
    std::size_t bytes = 0;
    m_queue.sync([&] { bytes = m_unsent; });
    return bytes;
}

void MCPBridge::listen(const QString& socketPath)
{
    if (m_listenFD != -1)
        return;
    const QByteArray path = QFile::encodeName(socketPath);
    if (size_t(path.size()) > socketPathLimit) {
        logWhy(QStringLiteral("agent server off: the socket path %1 is %2 bytes long; sockets allow at most %3")
                   .arg(socketPath)
                   .arg(path.size())
                   .arg(socketPathLimit));
        return;
    }
    if (!makePrivateFolder(QFileInfo(socketPath).absolutePath()))
        return;

    sockaddr_un address;
    const socklen_t length = fillAddress(address, path);

    // Another running copy that serves this path answers a connect; then it keeps the socket.
    if (const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); probe >= 0) {
        const bool answered = ::connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
        ::close(probe);
        if (answered) {
            logWhy(QStringLiteral("agent server off: another copy of Pixoranda serves %1").arg(socketPath));
            return;
        }
    }

    // Only a stale socket of ours is replaced; anything else at the path is someone's file.
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::getuid()) {
            logWhy(QStringLiteral("agent server off: %1 exists and is not a socket of this user").arg(socketPath));
            return;
        }
        if (::unlink(path.constData()) != 0) {
            logWhy(QStringLiteral("agent server off: cannot remove the old socket %1: %2").arg(socketPath, systemError(errno)));
            return;
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        logWhy(QStringLiteral("agent server off: no socket: %1").arg(systemError(errno)));
        return;
    }
    // The mode of an unbound socket becomes the mode of the file bind creates: private from the
    // first moment, without touching the process's umask.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        logWhy(QStringLiteral("agent server off: cannot bind %1: %2").arg(socketPath, systemError(errno)));
        ::close(fd);
        return;
    }
    ::chmod(path.constData(), 0600);
    struct stat bound {};
    ::lstat(path.constData(), &bound);
    if (::listen(fd, backlog) != 0) {
        logWhy(QStringLiteral("agent server off: cannot listen on %1: %2").arg(socketPath, systemError(errno)));
        ::close(fd);
        ::unlink(path.constData());
        return;
    }
    m_listenFD = fd;
    m_boundPath = socketPath;
    m_boundDevice = bound.st_dev;
    m_boundInode = bound.st_ino;
    m_queue.watch(fd, EPOLLIN, [this](std::uint32_t) { accept(); });
    m_acceptTimer = std::make_unique<Timer>(m_queue, [this] {
        if (m_listenFD == -1)
            return;
        m_queue.setEvents(m_listenFD, EPOLLIN);
        accept();
    });
    m_trimTimer = std::make_unique<Timer>(m_queue, [this] {
        if (!isIdle())
            return; // busy again: the next quiet moment trims
        m_trafficSinceTrim = 0;
        ::malloc_trim(0);
    });
    m_restTimer = std::make_unique<Timer>(m_queue, [this] { rest(); });
    m_refusalTimer = std::make_unique<Timer>(m_queue, [this] { endQuietRefusals(); });
    publishSocketLink();
}

void MCPBridge::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listenFD, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting(errno);
            return; // EAGAIN: none waiting
        }
        if (m_acceptPaused) {
            m_acceptPaused = false;
            logWhy(QStringLiteral("agent server accepts clients again"));
        }
        ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        if (peerHasLeft(fd)) {
            ::close(fd); // a probe: it only asked whether anyone listens
            continue;
        }
        if (m_connections.size() >= connectionLimit)
            serveDepartedPeers();
        if (m_connections.size() >= connectionLimit) {
            refuse(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->serial = m_nextSerial++;
        const std::uint64_t serial = connection->serial;
        m_connections[fd] = std::move(connection);
        m_queue.watch(fd, EPOLLIN, [this, fd, serial](std::uint32_t events) { onConnectionEvents(fd, serial, events); });
    }
}

// One client too many. It is kept a moment to answer each request it sends by its id, so that
// the request and the refusal do not race; with too many such already, or none asked within
// `refusalQuietMs`, it is told in one line with a null id (a few hundred bytes, which an empty
// socket always takes whole) and closed.
void MCPBridge::refuse(int fd)
{
    if (!m_refusing) {
        m_refusing = true;
        logWhy(QStringLiteral("agent server full: %1 clients connected; new ones are refused until one leaves").arg(connectionLimit));
    }
    if (m_refused.size() >= refusalLimit || !m_refusalTimer || !m_refusalTimer->isValid()) {
        const std::string line = refusalLine(nullptr);
        [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    auto refused = std::make_unique<Refused>();
    refused->fd = fd;
    refused->serial = m_nextSerial++;
    const std::uint64_t serial = refused->serial;
    m_refused[fd] = std::move(refused);
    m_queue.watch(fd, EPOLLIN, [this, fd, serial](std::uint32_t) { onRefusedEvents(fd, serial); });
    endQuietRefusals(); // sets the timer for the earliest
}

void MCPBridge::onRefusedEvents(int fd, std::uint64_t serial)
{
    const auto it = m_refused.find(fd);
    if (it == m_refused.end() || it->second->serial != serial)
        return;
    Refused& refused = *it->second;
    char chunk[16384];
    const ssize_t count = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (count <= 0) {
        endRefusal(fd);
        return;
    }
    refused.buffer.append(chunk, std::size_t(count));
    refused.lastHeard = Refused::Clock::now();
    answerRefused(refused);
    if (refused.buffer.size() > refusalReadLimit)
        endRefusal(fd);
}

// Every whole line that asks something gets the refusal: by its id, or with a null id when it is
// no JSON object; notifications get nothing, as from a client that is served.
void MCPBridge::answerRefused(Refused& refused)
{
    std::size_t start = 0;
    for (std::size_t end; (end = refused.buffer.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line = std::string_view(refused.buffer).substr(start, end - start);
        if (onlySpacesAndReturns(line))
            continue;
        const std::optional<Json> request = parseJsonLine(line);
        Json id = nullptr;
        if (request && request->is_object()) {
            const auto found = request->find("id");
            if (found == request->end() || found->is_null())
                continue;
            id = *found;
        }
        const std::string reply = refusalLine(id);
        if (::send(refused.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(reply.size())) {
            refused.buffer.clear();
            refused.lastHeard = Refused::Clock::time_point(); // it takes no answers: closed at the next tick
            return;
        }
        refused.answered = true;
    }
    refused.buffer.erase(0, start);
}

void MCPBridge::endRefusal(int fd)
{
    const auto it = m_refused.find(fd);
    if (it == m_refused.end())
        return;
    if (!it->second->answered) {
        const std::string line = refusalLine(nullptr);
        [[maybe_unused]] const ssize_t sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    m_queue.unwatch(fd);
    ::close(fd);
    m_refused.erase(it);
}

// Closes the refused clients whose time is up and sets the timer for the next.
void MCPBridge::endQuietRefusals()
{
    const auto now = Refused::Clock::now();
    std::vector<int> due;
    std::optional<Refused::Clock::time_point> next;
    for (const auto& [fd, refused] : m_refused) {
        const auto closesAt = refused->closesAt();
        if (closesAt <= now)
            due.push_back(fd);
        else if (!next || closesAt < *next)
            next = closesAt;
    }
    for (const int fd : due)
        endRefusal(fd);
    if (next && m_refusalTimer) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        m_refusalTimer->start(int(std::max<long long>(wait, 1)));
    }
}

// At the cap, the clients that have gone meanwhile are dealt with first, as their own events
// would deal with them a moment later, so that a place they leave is free for the one arriving.
void MCPBridge::serveDepartedPeers()
{
    std::vector<pollfd> peers;
    std::vector<std::uint64_t> serials;
    for (const auto& [fd, connection] : m_connections) {
        peers.push_back({ fd, POLLIN | POLLRDHUP, 0 });
        serials.push_back(connection->serial);
    }
    if (::poll(peers.data(), nfds_t(peers.size()), 0) <= 0)
        return;
    for (std::size_t i = 0; i < peers.size(); ++i)
        if (peers[i].revents & (POLLHUP | POLLERR))
            onConnectionEvents(peers[i].fd, serials[i], std::uint32_t(peers[i].revents));
}

// Out of descriptors, the listening socket stays readable: watched, it would wake the queue again at
// once, for ever. It rests instead, and the clients waiting in its backlog wait a little longer.
void MCPBridge::pauseAccepting(int error)
{
    if (!m_acceptTimer || !m_acceptTimer->isValid())
        return; // no timer to wake us: the next event tries again
    m_queue.setEvents(m_listenFD, 0);
    m_acceptTimer->start(acceptPauseMs);
    if (!m_acceptPaused) {
        m_acceptPaused = true;
        logWhy(QStringLiteral("agent server cannot take new clients: %1; trying again every %2 ms")
                   .arg(systemError(error))
                   .arg(acceptPauseMs));
    }
}

void MCPBridge::onConnectionEvents(int fd, std::uint64_t serial, std::uint32_t events)
{
    Connection* connection = find(fd, serial);
    if (!connection)
        return;
    // The client closed its end: nobody can read what it asked for, so what it left is not run.
    if (events & (EPOLLHUP | EPOLLERR)) {
        drop(*connection);
        return;
    }
    if ((events & EPOLLIN) && !readAvailable(*connection))
        return;
    // It reads its replies: the rest are written, and lines that waited for it are taken.
    if (events & EPOLLOUT)
        serve(*connection);
}

bool MCPBridge::readAvailable(Connection& connection)
{
    // Several reads per wake-up while bytes keep coming: a client streaming a large request is
    // then read at the speed of memory, not of thread switches.
    std::size_t received = 0;
    for (int read = 0; read < readsPerEvent; ++read) {
        if (!connection.buffer.reserveSpare(readChunk)) {
            dropLogged(connection, QStringLiteral("no memory for its request"));
            return false;
        }
        const ssize_t count = ::read(connection.fd, connection.buffer.spare(), readChunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        if (count <= 0 && received > 0)
            break; // the lines already here are handled; the next wake-up sees the end again
        if (count == 0) {
            endInput(connection);
            return serve(connection);
        }
        if (count < 0) {
            drop(connection);
            return false;
        }
        connection.buffer.grow(std::size_t(count));
        received += std::size_t(count);
        if (std::size_t(count) < readChunk || connection.buffer.size() >= bufferLimit)
            break;
    }
    if (received == 0)
        return true;
    return serve(connection);
}

bool MCPBridge::serve(Connection& connection)
{
    const int fd = connection.fd;
    const std::uint64_t serial = connection.serial;
    Connection* current = &connection;
    // A flush that sends everything leaves nothing to wake the queue for this connection but the
    // client's next bytes, and a client that has written its requests waits for their replies:
    // lines held back by what the flush has just sent go on at once.
    do {
        takeLines(*current);
        if (!current->linesWaiting && current->buffer.size() >= bufferLimit) {
            dropLogged(*current, QStringLiteral("a line longer than 64 MiB"));
            return false;
        }
        // A client that reads none of its replies is dropped once it has sent what would have
        // made 64 MiB of them, as a rule of thumb: its requests take no less room than their answers.
        if (current->repliesUnread && current->buffer.size() >= bufferLimit) {
            dropLogged(*current, QStringLiteral("it left its replies unread while its requests waiting passed 64 MiB"));
            return false;
        }
        enforceServerOutputLimit();
        current = find(fd, serial);
        if (!current || !flush(*current))
            return false;
    } while (current->linesWaiting && mayTakeLines(*current));
    if (current->isDone()) {
        drop(*current);
        return false;
    }
    return true;
}

bool MCPBridge::mayTakeLines(const Connection& connection) const
{
    return connection.unanswered < unansweredLimit && connection.unsent() < m_takenOutput;
}

void MCPBridge::endInput(Connection& connection)
{
    connection.inputEnded = true;
    const std::string_view bytes = connection.buffer.bytes();
    if (bytes.empty() || bytes.back() == '\n' || !connection.buffer.reserveSpare(1))
        return;
    *connection.buffer.spare() = '\n';
    connection.buffer.grow(1);
}

void MCPBridge::takeLines(Connection& connection)
{
    // Only the new bytes are searched: a long line arriving in pieces is scanned once.
    std::deque<MCPRequestTurns::Request> requests;
    std::size_t lineStart = 0;
    std::size_t position = connection.scanned;
    const std::string_view bytes = connection.buffer.bytes();
    connection.linesWaiting = connection.repliesUnread = false;
    while (position < bytes.size()) {
        const std::size_t end = bytes.find('\n', position);
        if (end == std::string_view::npos)
            break;
        if (!mayTakeLines(connection)) {
            connection.linesWaiting = true;
            // Held by its unsent replies, not by the server: it is read on meanwhile.
            connection.repliesUnread = connection.unanswered < unansweredLimit;
            break;
        }
        handleLine(bytes.substr(lineStart, end - lineStart), requests, connection);
        lineStart = end + 1;
        position = lineStart;
    }
    m_trafficSinceTrim += lineStart;
    if (lineStart > 0)
        connection.buffer.consume(lineStart);
    connection.scanned = connection.linesWaiting ? 0 : connection.buffer.size();
    if (!requests.empty())
        m_workedSinceRest = true;
    m_turns->add(connection.serial, std::move(requests));
}

void MCPBridge::handleLine(std::string_view line, std::deque<MCPRequestTurns::Request>& requests, Connection& connection)
{
    if (onlySpacesAndReturns(line))
        return;
    std::optional<Json> value = parseJsonLine(line);
    if (!value || !value->is_object()) {
        queueOutput(connection, parseErrorLine());
        return;
    }
    // A request without an id is not carried out: it needs no trip to the server.
    const auto id = value->find("id");
    if (id == value->end() || id->is_null())
        return;
    if (const std::optional<Json> reply = m_server.statelessReply(*value)) {
        queueOutput(connection, serializeReply(*reply));
        return;
    }
    ++connection.unanswered;
    requests.push_back({ connection.fd, connection.serial, std::move(*value) });
}

void MCPBridge::deliverReplies()
{
    std::vector<ReplyRoute::Pending> replies;
    {
        std::lock_guard lock(m_route->mutex);
        replies.swap(m_route->pending);
    }
    std::vector<std::pair<int, std::uint64_t>> touched;
    for (ReplyRoute::Pending& pending : replies) {
        Connection* connection = find(pending.fd, pending.serial);
        if (!connection)
            continue; // the client left meanwhile
        if (connection->unanswered > 0)
            --connection->unanswered;
        if (pending.reply)
            queueOutput(*connection, serializeReply(*pending.reply));
        touched.emplace_back(pending.fd, pending.serial);
    }
    replies.clear();
    std::ranges::sort(touched);
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const auto& [fd, serial] : touched) {
        if (Connection* connection = find(fd, serial))
            serve(*connection);
    }
    trimWhenIdle();
}

void MCPBridge::queueOutput(Connection& connection, std::string_view line)
{
    if (connection.writeFailed)
        return;
    if (connection.written > 0 && connection.written >= connection.output.size() / 2) {
        connection.output.erase(0, connection.written);
        connection.written = 0;
    }
    connection.output.append(line);
    connection.output.push_back('\n');
    m_unsent += line.size() + 1;
    m_trafficSinceTrim += line.size() + 1;
}

bool MCPBridge::flush(Connection& connection)
{
    while (connection.written < connection.output.size()) {
        const ssize_t count = ::send(connection.fd, connection.output.data() + connection.written,
            connection.output.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            connection.written += std::size_t(count);
            m_unsent -= std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        // The client no longer takes replies; what it still sends is read until it closes.
        connection.writeFailed = true;
        m_unsent -= connection.unsent();
        connection.output.clear();
        connection.written = 0;
        break;
    }
    const std::size_t unsent = connection.unsent();
    if (unsent == 0) {
        connection.output.clear();
        connection.written = 0;
        if (connection.output.capacity() > 4 * readChunk)
            connection.output.shrink_to_fit();
    }
    if (unsent >= bufferLimit) {
        dropLogged(connection,
            QStringLiteral("it left %1 MiB of replies unread, the most one client may").arg(unsent >> 20));
        return false;
    }
    updateEvents(connection);
    return true;
}

void MCPBridge::updateEvents(Connection& connection)
{
    // Reading stops while the connection has its fill of unanswered requests, or whole lines still
    // wait in its buffer: the client's next bytes stay in the kernel, which then makes it wait. A
    // client that leaves its replies unread is read on, so that one that never reads is dropped
    // by the bound on what it may leave waiting rather than holding its place for ever. It ends
    // once the client has shut its write side, whose end would be reported again and again.
    const bool reads = !connection.inputEnded && connection.unanswered < unansweredLimit
        && (!connection.linesWaiting || connection.repliesUnread);
    const std::uint32_t events = (reads ? EPOLLIN : 0u) | (connection.unsent() > 0 ? EPOLLOUT : 0u);
    if (events != connection.events) {
        connection.events = events;
        m_queue.setEvents(connection.fd, events);
    }
}

void MCPBridge::enforceServerOutputLimit()
{
    while (m_unsent > serverOutputLimit && !m_connections.empty()) {
        const auto largest = std::ranges::max_element(
            m_connections, {}, [](const auto& entry) { return entry.second->unsent(); });
        dropLogged(*largest->second,
            QStringLiteral("replies waiting for all clients passed %1 MiB and it held the most (%2 MiB)")
                .arg(serverOutputLimit >> 20)
                .arg(largest->second->unsent() >> 20));
    }
}

MCPBridge::Connection* MCPBridge::find(int fd, std::uint64_t serial)
{
    const auto it = m_connections.find(fd);
    return it != m_connections.end() && it->second->serial == serial ? it->second.get() : nullptr;
}

void MCPBridge::drop(Connection& connection)
{
    const int fd = connection.fd;
    m_unsent -= connection.unsent();
    m_turns->forget(connection.serial);
    m_queue.unwatch(fd);
    ::close(fd);
    m_connections.erase(fd); // destroys `connection`
    m_refusing = false;
    trimWhenIdle();
}

void MCPBridge::dropLogged(Connection& connection, const QString& why)
{
    logWhy(QStringLiteral("agent client dropped: %1").arg(why));
    drop(connection);
}

// After a burst the heap keeps its freed pages (glibc gives back only the top of the heap): once
// every request is answered and every reply written, they are handed back, a moment later so
// that the GUI thread has freed what the last request used.
void MCPBridge::trimWhenIdle()
{
    if (!isIdle())
        return;
    if (m_trafficSinceTrim >= trimAfterBytes && m_trimTimer)
        m_trimTimer->start(trimDelayMs);
    // Started again by every burst that ends, so it fires once the last one is that old.
    if (m_workedSinceRest && m_restTimer)
        m_restTimer->start(restAfterMs);
}

bool MCPBridge::isIdle() const
{
    for (const auto& [fd, connection] : m_connections)
        if (connection->unanswered > 0 || connection->unsent() > 0)
            return false;
    return true;
}

void MCPBridge::rest()
{
    if (!isIdle())
        return; // the burst that ends this one starts the wait again
    m_workedSinceRest = false;
    m_trafficSinceTrim = 0;
    // The server's pictures live on the GUI thread; the route is how it is reached while the
    // bridge lasts.
    runOnMain([route = m_route] {
        {
            std::lock_guard lock(route->mutex);
            if (!route->bridge)
                return;
            route->bridge->m_server.store.rest();
        }
        // Out of the lock: the trim can take tens of milliseconds after a large burst, and the
        // bridge's thread takes the lock to hand over replies.
        returnFreeMemoryToSystem();
    });
}

void MCPBridge::shutdown()
{
    if (m_listenFD == -1)
        return;
    m_queue.unwatch(m_listenFD);
    for (auto& [fd, connection] : m_connections) {
        m_turns->forget(connection->serial);
        m_queue.unwatch(fd);
        ::close(fd);
    }
    m_connections.clear();
    for (auto& [fd, refused] : m_refused) {
        m_queue.unwatch(fd);
        ::close(fd);
    }
    m_refused.clear();
    m_unsent = 0;
    m_acceptTimer.reset();
    m_trimTimer.reset();
    m_restTimer.reset();
    m_refusalTimer.reset();
    ::close(m_listenFD);
    m_listenFD = -1;
    withdrawSocketLink();

    // Only the file this process bound: a later copy may have replaced it with its own.
    const QByteArray path = QFile::encodeName(m_boundPath);
    struct stat current {};
    if (::lstat(path.constData(), &current) == 0 && S_ISSOCK(current.st_mode) && current.st_dev == m_boundDevice
        && current.st_ino == m_boundInode)
        ::unlink(path.constData());
}

}
