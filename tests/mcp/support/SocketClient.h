#pragma once
#include "model/Json.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace pixoranda::test {

// A client end of the agent socket. Waiting for a reply keeps the GUI thread's events running, so
// requests the bridge forwards to the server are answered meanwhile.
class SocketClient final {
public:
    explicit SocketClient(const QString& path);
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool write(std::string_view bytes);
    // The next line (without its line feed), or nothing when none came within the time or the
    // server closed the connection.
    std::optional<std::string> readLine(int timeoutMs = 5000);
    std::optional<Json> readReply(int timeoutMs = 5000);
    // True when the server closed the connection within the time, with nothing more to read.
    bool closedByServer(int timeoutMs = 5000);

private:
    // Reads what is there; false at the end of the stream.
    bool fill(int timeoutMs);

    int m_fd = -1;
    std::string m_pending;
    bool m_ended = false;
};

// Runs the GUI thread's events for a while (replies cross it).
void runEventsFor(int milliseconds);

}
