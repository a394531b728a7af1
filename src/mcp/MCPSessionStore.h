#pragma once
#include <QDateTime>
#include <QString>
#include <map>

namespace pixoranda {

// One agent session as the shell sees it: when it was last used (created, or given a revision).
struct MCPSession {
    QDateTime lastUsed = QDateTime::currentDateTime();
};

// The agent sessions of this process, by session id. GUI thread only. The shell reads it to tell
// whether an assistant is busy before an update restarts the application.
class MCPSessionStore final {
public:
    static MCPSessionStore& shared();

    std::map<QString, MCPSession> sessions;

private:
    MCPSessionStore() = default;
};

}
