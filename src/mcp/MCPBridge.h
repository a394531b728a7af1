#pragma once
#include "model/Json.h"
#include "platform/PollQueue.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pixoranda {

class MCPServer;

// Makes the running application reachable for agent clients: a Unix-domain socket in the data
// folder, open to processes of the same user only, one JSON-RPC request per line in and one reply
// per line out. Every socket runs on the bridge's queue, one thread waiting on all of them; each
// request goes to the server on the GUI thread and its reply comes back to the queue to be written.
//
// Replies wait in a buffer per connection and are written as the client reads them, so a client
// that stops reading holds up nobody else; past 64 MiB unsent it is dropped.
class MCPBridge final {
public:
    static MCPBridge& shared();
    explicit MCPBridge(MCPServer& server);
    ~MCPBridge(); // stops
    MCPBridge(const MCPBridge&) = delete;
    MCPBridge& operator=(const MCPBridge&) = delete;

    // Returns at once; the bridge listens from its queue. Logs one line when it cannot.
    void start();
    // Closes every connection and the socket and removes the socket file; never waits on a client.
    void stop();

    // The socket path: the override when set, else "mcp.sock" in the data folder. The relay, the
    // diagnose report and the settings' connection check use the same.
    static QString socketURL();
    static inline std::optional<QString> socketURLOverride;

    // A socket path's UTF-8 form fits `sun_path` with its terminating zero.
    static constexpr std::size_t socketPathLimit = 107;
    static constexpr std::size_t readChunk = 65536;
    static constexpr int readsPerEvent = 16;
    static constexpr std::size_t bufferLimit = 64u << 20;

    // For tests and the connection check: whether it listens, and how many clients it has.
    bool isListening();
    std::size_t connectionCount();

private:
    struct Connection;
    struct ReplyRoute;

    void listen(const QString& path);
    void accept();
    void onConnectionEvents(int fd, std::uint64_t serial, std::uint32_t events);
    bool readAvailable(Connection& connection);
    void handleLine(std::string_view line, std::vector<Json>& requests, Connection& connection);
    void forwardToServer(std::vector<Json> requests, int fd, std::uint64_t serial);
    void deliverReplies();
    // Queues the reply for its connection; false when that connection is gone.
    bool send(const Json& reply, int fd, std::uint64_t serial);
    void queueOutput(Connection& connection, std::string_view line);
    bool flush(Connection& connection);
    void drop(Connection& connection);
    void shutdown();

    MCPServer& m_server;
    PollQueue m_queue { "Pixoranda.MCPBridge" };
    // All on the queue.
    int m_listenFD = -1;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::uint64_t m_nextSerial = 1;
    QString m_boundPath;
    dev_t m_boundDevice = 0;
    ino_t m_boundInode = 0;
    // Replies finish on the GUI thread, possibly after the bridge is gone; they find it through this.
    std::shared_ptr<ReplyRoute> m_route;
};

}
