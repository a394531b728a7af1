/*
 * Connects a client socket to a bridge running in the same process, so that a benchmark can write
 * a request and wait for its reply lines. Bytes received beyond the requested lines stay in
 * pending for the next read.
 */
#include "BenchBridge.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixoranda::bench {

LiveBridge::LiveBridge()
{
    const QString path = folder.path() + QStringLiteral("/mcp.sock");
    // The override is shared by the whole class, so it is set just for this start and cleared
    // again afterwards.
    MCPBridge::socketURLOverride = path;
    bridge = std::make_unique<MCPBridge>(server);
    bridge->start();
    bridge->isListening();
    MCPBridge::socketURLOverride.reset();
    fd = connectTo(path);
}

LiveBridge::~LiveBridge()
{
    if (fd >= 0)
        ::close(fd);
    // The bridge ends while the server and the socket's folder still exist.
    bridge.reset();
}

int LiveBridge::connectTo(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool LiveBridge::write(std::string_view bytes) const
{
    while (!bytes.empty()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool LiveBridge::readLines(int lines)
{
    // The GUI thread sleeps in its event loop until the socket or an event wakes it: spinning here
    // would take a core from the very work being timed.
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // One deadline covers the whole call, however many chunks arrive.
    deadline.start(10000);
    for (;;) {
        size_t position = 0;
        size_t lineStart = 0;
        int found = 0;
        while (found < lines && (position = pending.find('\n', position)) != std::string::npos) {
            ++found;
            if (found == lines)
                lastLine.assign(pending, lineStart, position - lineStart);
            lineStart = ++position;
        }
        if (found == lines) {
            // With two lines wanted, "a\nb\nc" sets lastLine to "b" and leaves "c" pending.
            pending.erase(0, position);
            return true;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            pending.append(chunk, size_t(n));
            continue;
        }
        // Zero means the other end has closed. EAGAIN only means that nothing has arrived yet.
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        if (!deadline.isActive())
            return false;
        loop.exec();
    }
}

}
