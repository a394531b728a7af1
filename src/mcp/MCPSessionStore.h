#pragma once
#include "mcp/EditState.h"
#include "model/Capture.h"
#include "model/FrameStyle.h"

#include <QDateTime>
#include <QImage>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixoranda {

// One stored revision of a session's document; never changed once stored.
struct MCPRevision {
    std::string id; // "r1", "r2", … by position
    EditState state;
    std::string note; // "Captured" for r1
};

// An agent's work on one capture: the capture, which never changes, and the revisions made of it.
// A value that tools copy, change and store back; copying shares the capture (its pixels and up
// to thousands of elements) and the stored revisions instead of duplicating them.
struct MCPSession {
    std::string id; // "shot-" and 8 lower-case hexadecimal digits
    std::shared_ptr<const Capture> capture;
    QDateTime created;
    std::vector<std::shared_ptr<const MCPRevision>> revisions; // never empty once stored; r1 first
    QDateTime lastUsed = QDateTime::currentDateTimeUtc(); // creation or the latest revision

    // Appends the next revision and marks the session used at `now`; returns the revision's id.
    std::string addRevision(EditState state, std::string note, QDateTime now);
    // The revision with exactly this id, or the latest without one.
    const MCPRevision* revision(const std::optional<std::string>& id = std::nullopt) const;
    // The finished picture of a revision: the render, then the marks on the canvas.
    QImage render(const MCPRevision& revision) const;
};

// The agent sessions of this process, in memory only. GUI thread only. At most 30 are kept: a new
// session first drops those unused for a day, then the least recently used. The shell reads
// `sessions` to tell whether an assistant is busy before an update restarts the application.
class MCPSessionStore final {
public:
    using Clock = std::function<QDateTime()>;

    static MCPSessionStore& shared();
    explicit MCPSessionStore(Clock clock = [] { return QDateTime::currentDateTimeUtc(); });

    // Where session ids come from; tests give repeating ones.
    std::function<QUuid()> makeUUID = [] { return QUuid::createUuid(); };

    std::map<std::string, MCPSession> sessions;

    static constexpr qint64 maxIdleSeconds = 86400;
    static constexpr std::size_t maxSessions = 30;
    // Rendered pictures kept for all sessions together, the latest revision's of each.
    static constexpr qsizetype renderCacheBytes = qsizetype(256) << 20;

    QDateTime now() const { return m_clock(); }

    // Prunes, then stores a new session whose r1 is the capture's initial state; without a style
    // the user's saved backdrop style is used.
    const MCPSession& create(Capture capture, std::optional<FrameStyle> style = std::nullopt);
    // The same for a capture already shared (several sessions of one capture copy nothing).
    const MCPSession& create(std::shared_ptr<const Capture> capture, std::optional<FrameStyle> style = std::nullopt);
    // Exact, case-sensitive; leaves `lastUsed` alone.
    const MCPSession* session(const std::string& id) const;
    void prune();

    // The picture of a stored session's revision, rendered once and kept while it is the latest
    // one asked for of that session (revisions never change).
    QImage render(const MCPSession& session, const MCPRevision& revision);
    // Lets go of every kept render once the agent has rested; the next use renders again.
    void releaseRenders() { m_rendered.clear(); }

private:
    std::string newSessionID() const;
    void trimRenderCache();

    struct RenderedRevision {
        std::shared_ptr<const Capture> capture; // tells a session from a later one with its id
        std::string revisionID;
        QImage image;
        std::uint64_t lastUse = 0;
    };

    Clock m_clock;
    std::map<std::string, RenderedRevision> m_rendered; // by session id
    std::uint64_t m_renderUses = 0;
};

}
