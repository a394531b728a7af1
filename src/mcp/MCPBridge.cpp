#include "mcp/MCPBridge.h"

#include "mcp/JsonLine.h"
#include "mcp/MCPServer.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    std::string output; // replies not yet written
    std::size_t written = 0; // bytes of `output` already sent
    bool waitingToWrite = false;
    bool writeFailed = false;
};

// Replies finished on the GUI thread wait here for the bridge; the first one of a batch schedules
// their delivery, so a burst of replies costs one wake-up and one write per connection.
struct MCPBridge::ReplyRoute {
    struct Pending {
        Json reply;
        int fd;
        std::uint64_t serial;
    };
    std::mutex mutex;
    MCPBridge* bridge = nullptr;
    std::vector<Pending> pending;
};

MCPBridge& MCPBridge::shared()
{
    static MCPBridge bridge(MCPServer::shared());
    return bridge;
}

MCPBridge::MCPBridge(MCPServer& server)
    : m_server(server)
    , m_route(std::make_shared<ReplyRoute>())
{
    m_route->bridge = this;
}

MCPBridge::~MCPBridge()
{
    stop();
    std::lock_guard lock(m_route->mutex);
    m_route->bridge = nullptr;
}

QString MCPBridge::socketURL()
{
    if (socketURLOverride)
        return *socketURLOverride;
    return Paths::dataFolder() + QStringLiteral("/mcp.sock");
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
}

void MCPBridge::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listenFD, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none waiting; anything else: the next event tries again
        }
        ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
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

void MCPBridge::onConnectionEvents(int fd, std::uint64_t serial, std::uint32_t events)
{
    const auto it = m_connections.find(fd);
    if (it == m_connections.end() || it->second->serial != serial)
        return;
    Connection& connection = *it->second;
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !readAvailable(connection))
        return;
    if (events & EPOLLOUT)
        flush(connection);
}

bool MCPBridge::readAvailable(Connection& connection)
{
    // Several reads per wake-up while bytes keep coming: a client streaming a large request is
    // then read at the speed of memory, not of thread switches.
    std::size_t received = 0;
    for (int read = 0; read < readsPerEvent; ++read) {
        if (!connection.buffer.reserveSpare(readChunk)) {
            drop(connection);
            return false;
        }
        const ssize_t count = ::read(connection.fd, connection.buffer.spare(), readChunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        if (count <= 0 && received > 0)
            break; // the lines already here are handled; the next wake-up sees the end again
        if (count <= 0) {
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

    // Only the new bytes are searched: a long line arriving in pieces is scanned once.
    std::vector<Json> requests;
    std::size_t lineStart = 0;
    std::size_t position = connection.scanned;
    const std::string_view bytes = connection.buffer.bytes();
    while (position < bytes.size()) {
        const std::size_t end = bytes.find('\n', position);
        if (end == std::string_view::npos)
            break;
        handleLine(bytes.substr(lineStart, end - lineStart), requests, connection);
        lineStart = end + 1;
        position = lineStart;
    }
    if (lineStart > 0)
        connection.buffer.consume(lineStart);
    connection.scanned = connection.buffer.size();

    if (!requests.empty())
        forwardToServer(std::move(requests), connection.fd, connection.serial);
    if (connection.buffer.size() >= bufferLimit) {
        drop(connection);
        return false;
    }
    return flush(connection);
}

void MCPBridge::handleLine(std::string_view line, std::vector<Json>& requests, Connection& connection)
{
    if (onlySpacesAndReturns(line))
        return;
    std::optional<Json> value = parseJsonLine(line);
    if (value && value->is_object())
        requests.push_back(std::move(*value));
    else
        queueOutput(connection, parseErrorLine());
}

void MCPBridge::forwardToServer(std::vector<Json> requests, int fd, std::uint64_t serial)
{
    // One trip to the GUI thread for all requests of one read; each is answered on its own, so a
    // slow tool among them holds up none of the others' replies.
    runOnMain([server = &m_server, route = m_route, requests = std::move(requests), fd, serial]() mutable {
        for (Json& request : requests) {
            server->handle(std::move(request), [route, fd, serial](std::optional<Json> reply) {
                if (!reply)
                    return;
                std::lock_guard lock(route->mutex);
                MCPBridge* bridge = route->bridge;
                if (!bridge)
                    return;
                route->pending.push_back({ std::move(*reply), fd, serial });
                if (route->pending.size() == 1)
                    bridge->m_queue.async([bridge] { bridge->deliverReplies(); });
            });
        }
    });
}

void MCPBridge::deliverReplies()
{
    std::vector<ReplyRoute::Pending> replies;
    {
        std::lock_guard lock(m_route->mutex);
        replies.swap(m_route->pending);
    }
    std::vector<std::pair<int, std::uint64_t>> touched;
    for (const ReplyRoute::Pending& pending : replies) {
        if (send(pending.reply, pending.fd, pending.serial)
            && (touched.empty() || touched.back() != std::pair(pending.fd, pending.serial)))
            touched.emplace_back(pending.fd, pending.serial);
    }
    std::ranges::sort(touched);
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const auto& [fd, serial] : touched) {
        const auto it = m_connections.find(fd);
        if (it != m_connections.end() && it->second->serial == serial)
            flush(*it->second);
    }
}

bool MCPBridge::send(const Json& reply, int fd, std::uint64_t serial)
{
    const auto it = m_connections.find(fd);
    if (it == m_connections.end() || it->second->serial != serial)
        return false; // the client left meanwhile
    queueOutput(*it->second, serializeReply(reply));
    return true;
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
}

bool MCPBridge::flush(Connection& connection)
{
    while (connection.written < connection.output.size()) {
        const ssize_t count = ::send(connection.fd, connection.output.data() + connection.written,
            connection.output.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            connection.written += std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        // The client no longer takes replies; what it still sends is read until it closes.
        connection.writeFailed = true;
        connection.output.clear();
        connection.written = 0;
        break;
    }
    const std::size_t unsent = connection.output.size() - connection.written;
    if (unsent == 0) {
        connection.output.clear();
        connection.written = 0;
        if (connection.output.capacity() > 4 * readChunk)
            connection.output.shrink_to_fit();
    }
    if (unsent >= bufferLimit) {
        drop(connection);
        return false;
    }
    const bool wantsToWrite = unsent > 0;
    if (wantsToWrite != connection.waitingToWrite) {
        connection.waitingToWrite = wantsToWrite;
        m_queue.setEvents(connection.fd, wantsToWrite ? EPOLLIN | EPOLLOUT : EPOLLIN);
    }
    return true;
}

void MCPBridge::drop(Connection& connection)
{
    const int fd = connection.fd;
    m_queue.unwatch(fd);
    ::close(fd);
    m_connections.erase(fd); // destroys `connection`
}

void MCPBridge::shutdown()
{
    if (m_listenFD == -1)
        return;
    m_queue.unwatch(m_listenFD);
    for (auto& [fd, connection] : m_connections) {
        m_queue.unwatch(fd);
        ::close(fd);
    }
    m_connections.clear();
    ::close(m_listenFD);
    m_listenFD = -1;

    // Only the file this process bound: a later copy may have replaced it with its own.
    const QByteArray path = QFile::encodeName(m_boundPath);
    struct stat current {};
    if (::lstat(path.constData(), &current) == 0 && S_ISSOCK(current.st_mode) && current.st_dev == m_boundDevice
        && current.st_ino == m_boundInode)
        ::unlink(path.constData());
}

}
