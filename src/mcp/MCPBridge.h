#pragma once
#include "mcp/MCPRequestTurns.h"
#include "model/Json.h"
#include "platform/PollQueue.h"

#include <QString>
#include <cstdint>
#include <deque>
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
// Each connection has at most `unansweredLimit` requests taken from its socket and not yet
// answered; past it the bridge stops reading that socket, so the kernel's buffer pushes back on the
// client and nothing is dropped or refused. The GUI thread runs the requests one at a time, the
// clients taking turns (MCPRequestTurns); a ping and the lists are answered here without it. Requests of a client
// that has gone are dropped unrun.
//
// A client that shuts its write side when it has written its requests (as nc -N and socat do) is
// read no further; what it sent, a last line without its line feed included, is answered, and the
// connection closes once every reply is written. A client that closes both sides has gone.
//
// Replies wait in a buffer per connection and are written as the client reads them, so a client
// that stops reading holds up nobody else. Past `takenOutputLimit` unsent no more of its lines are
// taken, its socket still read, until the writes that bring it below have gone out: past 64 MiB
// unsent, or 64 MiB of requests waiting, it is dropped, and when all clients together hold more
// than `serverOutputLimit` the one holding most is dropped. Each drop is logged.
//
// At most `connectionLimit` clients are served at once. A client that connects and leaves without a
// word (a probe asking whether the application runs) is never counted. One client more is refused:
// each request it sends is answered by its id with an error that says why, and it is closed once it
// has been quiet for `refusalQuietMs`, having been told in a line with a null id when it asked
// nothing. When the process runs out of descriptors the listening socket rests for `acceptPauseMs`
// instead of being reported ready again at once.
//
// The socket's path depends on the environment (XDG_DATA_HOME). Helpers that assistants start with
// a minimal environment find it through a link in a private folder that the user id alone names
// (RuntimeFolder), which the bridge points at its socket while it listens.
class MCPBridge final {
public:
    static MCPBridge& shared();
    // `takenOutput`: the unsent reply bytes past which a connection's lines wait. A test chooses
    // less than a socket's kernel buffer holds, so that one flush sends it all, which real clients
    // bring about only now and then.
    explicit MCPBridge(MCPServer& server, std::size_t takenOutput = takenOutputLimit);
    ~MCPBridge(); // stops
    MCPBridge(const MCPBridge&) = delete;
    MCPBridge& operator=(const MCPBridge&) = delete;

    // Returns at once; the bridge listens from its queue. Logs one line when it cannot.
    void start();
    // Closes every connection and the socket and removes the socket file; never waits on a client.
    void stop();

    // The socket path: the override when set, else "mcp.sock" in the data folder, or in the private
    // runtime folder when the data folder cannot hold it (Paths::socketFolder). The relay, the
    // diagnose report and the settings' connection check use the same.
    static QString socketURL();
    static inline std::optional<QString> socketURLOverride;
    // The link to the serving socket in the user's private runtime folder; nothing without such a
    // folder. `createFolder` makes the fallback folder when it is missing.
    static std::optional<std::string> socketLinkPath(bool createFolder = false);

    // A socket path's UTF-8 form fits `sun_path` with its terminating zero.
    static constexpr std::size_t socketPathLimit = 107;
    static constexpr std::size_t readChunk = 65536;
    static constexpr int readsPerEvent = 16;
    static constexpr std::size_t bufferLimit = 64u << 20;
    static constexpr std::size_t unansweredLimit = 8;
    // Past this much unsent output no more of a connection's lines are taken: the answers given
    // here at once (the lists, the resources) would otherwise pile up for a client that does not
    // read them. Its lines wait in its buffer, and taking them resumes once it has read enough.
    static constexpr std::size_t takenOutputLimit = 1u << 20;
    static constexpr std::size_t serverOutputLimit = 256u << 20;
    // One per assistant session (each runs a relay), the diagnose report and the settings' check
    // now and then: 32 is many times what one user runs, and keeps the bridge's share of a
    // descriptor limit as low as 64 under half.
    static constexpr std::size_t connectionLimit = 32;
    static constexpr int acceptPauseMs = 200;
    // Refused clients waiting for their answers, at most; one more is told in one line and closed.
    static constexpr std::size_t refusalLimit = 8;
    // How the refusal's sentence begins: the relay tells it by this, not by its error code alone.
    static constexpr std::string_view refusalOpening = "Pixoranda is already serving ";
    static constexpr int refusalQuietMs = 100;
    static constexpr int refusalLifetimeMs = 2000;
    static constexpr std::size_t refusalReadLimit = 65536;
    // Once every request is answered and every reply written, after this much traffic the heap's
    // free pages go back to the system.
    static constexpr std::size_t trimAfterBytes = 16u << 20;
    static constexpr int trimDelayMs = 250;
    // Once the requests that ran on the GUI thread are all answered and nothing more came for this
    // long, the renders the server keeps for them are let go and the heap's free pages, the
    // encoders' among them, go back to the system: exports send few bytes, so the trim above would
    // not come. Long enough for an assistant's next call of the same turn to find its render there.
    static constexpr int restAfterMs = 5000;

    // For tests and the connection check: whether it listens, and how many clients it has.
    bool isListening();
    std::size_t connectionCount();
    // Reply bytes queued for all clients and not yet written.
    std::size_t unsentBytes();

private:
    struct Connection;
    struct Refused;
    struct ReplyRoute;
    class Timer;

    void listen(const QString& path);
    void accept();
    void refuse(int fd);
    void onRefusedEvents(int fd, std::uint64_t serial);
    void answerRefused(Refused& refused);
    void endRefusal(int fd);
    void endQuietRefusals();
    void serveDepartedPeers();
    void publishSocketLink();
    void withdrawSocketLink();
    void pauseAccepting(int error);
    void onConnectionEvents(int fd, std::uint64_t serial, std::uint32_t events);
    bool readAvailable(Connection& connection);
    // Takes the lines the connection may have, flushes and sets what it is watched for, again and
    // again while a flush sends what held its lines back; false when the connection was dropped.
    // Every event that can free held lines (replies written, requests answered) comes through here.
    bool serve(Connection& connection);
    // Whether the connection's next line may be taken: neither its unanswered requests nor its
    // unsent replies are at their bound.
    bool mayTakeLines(const Connection& connection) const;
    void takeLines(Connection& connection);
    // The client has shut its write side: the bytes after its last line feed are its last line.
    void endInput(Connection& connection);
    void handleLine(std::string_view line, std::deque<MCPRequestTurns::Request>& requests, Connection& connection);
    void deliverReplies();
    void queueOutput(Connection& connection, std::string_view line);
    bool flush(Connection& connection);
    void updateEvents(Connection& connection);
    void enforceServerOutputLimit();
    Connection* find(int fd, std::uint64_t serial);
    void drop(Connection& connection);
    void dropLogged(Connection& connection, const QString& why);
    void trimWhenIdle();
    bool isIdle() const;
    void rest();
    void shutdown();

    MCPServer& m_server;
    const std::size_t m_takenOutput;
    // All on the queue.
    int m_listenFD = -1;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::map<int, std::unique_ptr<Refused>> m_refused;
    std::uint64_t m_nextSerial = 1;
    std::size_t m_unsent = 0; // over all connections
    std::size_t m_trafficSinceTrim = 0;
    bool m_workedSinceRest = false; // requests went to the GUI thread since the last rest
    bool m_acceptPaused = false;
    bool m_refusing = false; // logged that the bridge is full, until a client leaves
    std::unique_ptr<Timer> m_acceptTimer;
    std::unique_ptr<Timer> m_trimTimer;
    std::unique_ptr<Timer> m_restTimer;
    std::unique_ptr<Timer> m_refusalTimer;
    std::string m_linkPath; // the link this bridge made to its socket
    QString m_boundPath;
    dev_t m_boundDevice = 0;
    ino_t m_boundInode = 0;
    // Replies finish on the GUI thread, possibly after the bridge is gone; they find it through this.
    std::shared_ptr<ReplyRoute> m_route;
    std::shared_ptr<MCPRequestTurns> m_turns;
    // Last: it stops, running what is queued, before the state its tasks work on is destroyed.
    PollQueue m_queue { "Pixoranda.MCPBridge" };
};

}
