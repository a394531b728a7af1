#pragma once
#include "platform/SerialQueue.h"

namespace pixoranda {

// The agent server's socket bridge, one per process. The shell starts it at launch and stops it
// at quit; both run on the bridge's own queue. Until the agent server is built it listens on
// nothing: start and stop only record their state, in the same order the real bridge would.
class MCPBridge final {
public:
    static MCPBridge& shared();

    // Returns at once; the bridge starts on its queue.
    void start();
    // Waits on the bridge's queue until every connection and the listening socket are closed.
    void stop();

    // Whether the bridge was started and not stopped since (read after a stop or a sync).
    bool isRunning();

private:
    MCPBridge();
    SerialQueue m_queue;
    bool m_running = false; // on m_queue only
};

}
