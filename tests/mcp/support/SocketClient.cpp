/*
 * A socket client for tests whose server may live on the same thread. Reading alternates between
 * running Qt events and polling the socket for one millisecond, so neither side blocks the other.
 * Received bytes gather in one buffer from which whole lines are taken, and lines already buffered
 * can still be read after the stream has ended.
 */
#include "support/SocketClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixoranda::test {

// A path that is too long or a failed connect leaves m_fd at -1, so check connected() before
// writing or reading.
SocketClient::SocketClient(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, which leaves room for the closing zero that the zeroed
    // address supplies.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

SocketClient::~SocketClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SocketClient::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// True does not promise data: it is also returned when the time runs out. Only false has one
// meaning, that the stream has ended.
bool SocketClient::fill(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_ended) {
        QCoreApplication::processEvents();
        pollfd entry { m_fd, POLLIN, 0 };
        if (::poll(&entry, 1, 1) > 0) {
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                m_pending.append(chunk, size_t(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            m_ended = true;
            return false;
        }
        if (timer.elapsed() > timeoutMs)
            return true;
    }
    return false;
}

std::optional<std::string> SocketClient::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            // Bytes after the line feed stay for the next call, as one read may bring several
            // lines.
            m_pending.erase(0, end + 1);
            return line;
        }
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !fill(left))
            return std::nullopt;
    }
}

std::optional<Json> SocketClient::readReply(int timeoutMs)
{
    const std::optional<std::string> line = readLine(timeoutMs);
    if (!line)
        return std::nullopt;
    // Text that is not JSON gives a discarded value instead of an exception.
    return Json::parse(*line, nullptr, false);
}

bool SocketClient::closedByServer(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_ended && timer.elapsed() < timeoutMs) {
        // The buffer's growth tells received bytes from a time-out, as fill returns true for both.
        const size_t before = m_pending.size();
        if (fill(timeoutMs - int(timer.elapsed())) && m_pending.size() > before)
            return false;
    }
    return m_ended && m_pending.empty();
}

void runEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        ::usleep(1000);
    }
}

}
