/*
 * Drives a running application through its agent socket for the benchmarks: it prepares the home,
 * waits for the bridge, opens and dresses a picture, and floods the bridge with requests. The
 * pictures folder has to be set up before the application starts, and a session has to exist
 * before previewCall() can name it. Session requests take turns, each reply being read before the
 * next request. AgentFlood instead writes and reads on two threads that share one connection and
 * an atomic reply count.
 */
#include "AgentSocketClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace pixoranda::bench {

QString agentSocketPath(const QString& home) { return home + QStringLiteral("/data/Pixoranda/mcp.sock"); }

void makeAgentPicturesFolder(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    QDir().mkpath(home + QStringLiteral("/config"));
    QFile dirs(home + QStringLiteral("/config/user-dirs.dirs"));
    // $HOME is written literally, for the reader of the list to expand.
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
}

bool waitForAgentSocket(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Each attempt opens a new connection, so a failed one leaves nothing behind. The time is
        // checked only between attempts: with a limit of 5000 ms, a ping sent at 4900 may wait
        // until about 6900.
        test::SocketClient client(path);
        if (client.connected() && client.write("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n") && client.readLine(2000))
            return true;
        QThread::msleep(100);
    }
    return false;
}

namespace {

// The first text item's JSON of a tools/call reply.
std::optional<std::string> shotIDOf(const std::string& reply)
{
    // The tool's JSON is a string inside the reply's JSON, so its quotes appear with a backslash
    // before them. The space after the colon is part of the match.
    const std::string key = "\\\"shot_id\\\": \\\"";
    const size_t at = reply.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + key.size();
    const size_t end = reply.find("\\\"", start);
    return end == std::string::npos ? std::nullopt : std::optional(reply.substr(start, end - start));
}

}

std::optional<std::string> dressedAgentSession(const QString& socketPath, const QString& home)
{
    const QString pictures = home + QStringLiteral("/Pictures");
    QDir().mkpath(pictures);
    QImage picture(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = 0xff000000u | quint32((x * 7 + y * 3) & 0xff) << 16 | quint32((x ^ y) & 0xff) << 8 | quint32(y & 0xff);
    }
    const QString file = pictures + QStringLiteral("/window.png");
    if (!picture.save(file))
        return std::nullopt;
    return dressedAgentSessionOf(socketPath, file);
}

std::optional<std::string> dressedAgentSessionOf(const QString& socketPath, const QString& file)
{
    test::SocketClient client(socketPath);
    const std::string open = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_open_image\","
                             "\"arguments\":{\"path\":\"" + file.toStdString() + "\"}}}\n";
    if (!client.write(open))
        return std::nullopt;
    const std::optional<std::string> opened = client.readLine(20000);
    const std::optional<std::string> shot = opened ? shotIDOf(*opened) : std::nullopt;
    if (!shot) {
        // Prints the start of the reply, since the caller learns only that there is no session.
        std::fprintf(stderr, "opening %s: %s\n", qPrintable(file), opened ? opened->substr(0, 400).c_str() : "no reply");
        return std::nullopt;
    }
    const std::string dress = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_apply_operations\","
                              "\"arguments\":{\"shot_id\":\"" + *shot + "\",\"preview\":\"off\",\"operations\":["
                              "{\"op\":\"background\",\"preset\":\"mint\"},{\"op\":\"shadow\",\"enabled\":true}]}}}\n";
    if (!client.write(dress) || !client.readLine(20000))
        return std::nullopt;
    return shot;
}

// The id is fixed at 1, which suits a flood of identical lines whose replies are counted and not
// matched.
std::string previewCall(const std::string& shotID)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_preview\",\"arguments\":{\"shot_id\":\""
        + shotID + "\",\"max_size\":2400}}}\n";
}

AgentFlood::AgentFlood(const QString& socketPath, const std::string& line, int count)
    : m_client(socketPath)
    , m_count(count)
{
    std::string flood;
    flood.reserve(line.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        flood += line;
    // Writing needs its own thread: once the socket's buffers are full, the write blocks until the
    // bridge reads on. The text is moved in, so it lives as long as the thread's function.
    m_writer = std::jthread([this, flood = std::move(flood)] { m_client.write(flood); });
    m_reader = std::jthread([this](std::stop_token stop) {
        char chunk[262144];
        while (!stop.stop_requested()) {
            // Reads the descriptor directly, as the replies' contents are not needed.
            const ssize_t n = ::recv(m_client.fd(), chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the connection was shut down, by the other end or by the destructor;
            // other errors end the reading too.
            if (n <= 0)
                return;
            // Each reply ends in one newline, so a reply split over two chunks counts once, when
            // its end arrives.
            m_replies += int(std::count(chunk, chunk + n, '\n'));
        }
    });
}

AgentFlood::~AgentFlood()
{
    ::shutdown(m_client.fd(), SHUT_RDWR); // also ends a write the bridge holds back
    // The shutdown has to come first: a stop request alone would not wake a blocked recv, and
    // these joins would hang.
    m_writer.join();
    m_reader.join();
}

bool AgentFlood::waitForAllReplies(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // If the connection breaks, the count stops short and the wait ends with false at the time
    // limit.
    while (m_replies < m_count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

}
