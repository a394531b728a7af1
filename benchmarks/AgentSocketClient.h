#pragma once
// The agent socket of a running application, from a benchmark's side: the session the flood
// benchmarks preview and the floods they send.
#include "support/SocketClient.h"

#include <QString>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace pixoranda::bench {

// The application's socket in a home made by AppHome.
QString agentSocketPath(const QString& home);
// Lets an agent open pictures from the home's Pictures folder: made, and named in the user's
// folder list, before the application starts.
void makeAgentPicturesFolder(const QString& home);
// Waits until the socket answers a ping (the application has started its bridge).
bool waitForAgentSocket(const QString& path, int timeoutMs);
// A 1600 × 1000 picture written into the home's Pictures folder, opened as a session and dressed
// with a backdrop and a shadow: its shot id.
std::optional<std::string> dressedAgentSession(const QString& socketPath, const QString& home);
// A picture file the agent may read, opened as a session and dressed the same way: its shot id.
std::optional<std::string> dressedAgentSessionOf(const QString& socketPath, const QString& file);
// One line asking for a preview of the session's latest revision, at most 2400 pixels.
std::string previewCall(const std::string& shotID);

// One client writing `count` copies of a line in one go from a thread of its own, its replies read
// and thrown away by another; it hangs up when it goes.
class AgentFlood final {
public:
    AgentFlood(const QString& socketPath, const std::string& line, int count);
    ~AgentFlood();
    int replies() const { return m_replies; }
    // Waits until every request has been answered.
    bool waitForAllReplies(int timeoutMs) const;

private:
    test::SocketClient m_client;
    int m_count;
    std::atomic<int> m_replies = 0;
    std::jthread m_writer;
    std::jthread m_reader;
};

}
