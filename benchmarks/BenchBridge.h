#pragma once
// A bridge and server of their own on a private socket, for the benchmarks that time a request
// from a client's write to its reply.
#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <string_view>

namespace pixoranda::bench {

// The calling thread is the GUI thread and runs its events while it waits for replies.
struct LiveBridge {
    QTemporaryDir folder { QStringLiteral("/tmp/pxbench-XXXXXX") };
    MCPSessionStore store; // its own: captures do not pile up in the shared one
    MCPServer server { store };
    std::unique_ptr<MCPBridge> bridge;
    int fd = -1;
    std::string pending;

    LiveBridge();
    ~LiveBridge();

    static int connectTo(const QString& path);
    bool write(std::string_view bytes) const;
    // Reads until `lines` more line feeds came, running the GUI thread's events meanwhile.
    bool readLines(int lines);
    std::string lastLine; // the last of those lines, without its line feed
};

}
