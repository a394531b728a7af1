#pragma once
#include "mcp/CompactImage.h"
#include "mcp/EditState.h"
#include "model/Capture.h"
#include "model/FrameStyle.h"
#include "platform/SerialQueue.h"

#include <QDateTime>
#include <QImage>
#include <QUuid>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
    // Whole in every session a tool is given. In the store, a session not used lately holds its
    // capture's facts with a null image, and the pixels in `compactPixels` instead.
    std::shared_ptr<const Capture> capture;
    std::shared_ptr<const CompactImage> compactPixels;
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
//
// A capture's pixels are what a session weighs (59 MB for a 5K screen, thirty of them 1.8 GB), and
// an assistant looks at one or two sessions at a time. So only the pictures of the sessions used
// most recently stay whole, up to `wholePixelBytes` (the latest always); the others are compacted
// without loss on the store's worker and made whole again, on the GUI thread and on every core, the
// next time a tool looks a session up; a compacted session's kept render goes with its pixels.
// When the agent rests every picture is compacted.
//
// The GUI thread alone changes which form a session holds. The worker only reads a whole capture,
// which is immutable and shared, and hands back the compact bytes; the store puts them in place
// only if no tool has used the session since, so a tool never waits for the worker, and a copy a
// tool holds keeps its whole pixels however the stored session changes meanwhile. The shared
// store outlives the application object, so the quit stops its worker (`stopCompacting`) first.
class MCPSessionStore final {
public:
    using Clock = std::function<QDateTime()>;

    static MCPSessionStore& shared();
    explicit MCPSessionStore(Clock clock = [] { return QDateTime::currentDateTimeUtc(); });
    ~MCPSessionStore();
    MCPSessionStore(const MCPSessionStore&) = delete;
    MCPSessionStore& operator=(const MCPSessionStore&) = delete;

    // Where session ids come from; tests give repeating ones.
    std::function<QUuid()> makeUUID = [] { return QUuid::createUuid(); };
    // How pixels are compacted (on the worker) and made whole again (on the GUI thread); none when
    // memory is refused. A picture that cannot be compacted stays whole.
    std::function<std::optional<CompactImage>(const QImage&)> compactImage = &CompactImage::compact;
    std::function<std::optional<QImage>(const CompactImage&)> restoreImage = [](const CompactImage& compact) {
        return compact.restore();
    };

    std::map<std::string, MCPSession> sessions;

    static constexpr qint64 maxIdleSeconds = 86400;
    static constexpr std::size_t maxSessions = 30;
    // Rendered pictures kept for all sessions together, the latest revision's of each.
    static constexpr qsizetype renderCacheBytes = qsizetype(256) << 20;
    // Whole pictures kept for the sessions used most recently: one 5K capture, or a few smaller.
    static constexpr qsizetype wholePixelBytes = qsizetype(64) << 20;

    QDateTime now() const { return m_clock(); }

    // Prunes, then stores a new session whose r1 is the capture's initial state; without a style
    // the user's saved backdrop style is used.
    const MCPSession& create(Capture capture, std::optional<FrameStyle> style = std::nullopt);
    // The same for a capture already shared (several sessions of one capture copy nothing).
    const MCPSession& create(std::shared_ptr<const Capture> capture, std::optional<FrameStyle> style = std::nullopt);
    // Exact, case-sensitive; leaves `lastUsed` alone. The session's pixels are whole. Throws
    // MCPOperationError when memory for making them whole is refused (they stay compact).
    const MCPSession* session(const std::string& id);
    void prune();

    // The picture of a stored session's revision, rendered once and kept while it is the latest
    // one asked for of that session (revisions never change).
    QImage render(const MCPSession& session, const MCPRevision& revision);
    // Lets go of every kept render; the next use renders again.
    void releaseRenders() { m_rendered.clear(); }
    // Once the agent has rested: lets go of the renders and compacts every whole picture, handing
    // the pages they held back to the system once the last is compact. The next use restores.
    void rest();

    // What the sessions hold in pictures: whole and compact pixels, and the kept renders.
    qsizetype heldBytes() const;
    // Waits for the compactions under way and puts their results in place (tests, benchmarks).
    void finishCompacting();
    // The quit's end of the worker, before the application object goes: what is queued is
    // dropped, a compaction under way ends, and the worker is joined; the sessions stay as they
    // are. A compaction asked for later starts a worker again (the quit asks for none).
    void stopCompacting();

private:
    struct RenderedRevision {
        std::weak_ptr<const Capture> capture; // tells a session from a later one with its id
        std::string revisionID;
        QImage image;
        std::uint64_t lastUse = 0;
    };
    struct Compacted {
        std::shared_ptr<const Capture> whole;
        std::optional<CompactImage> compact;
    };
    // What the worker hands back, taken on the GUI thread.
    struct Inbox {
        std::mutex mutex;
        std::vector<Compacted> done;
        std::atomic<bool> stopping = false;
    };

    std::string newSessionID() const;
    void trimRenderCache();
    void restoreWhole(MCPSession& session);
    void keepWhole(const std::shared_ptr<const Capture>& capture);
    void forgetUnheldWhole();
    void queueCompaction(std::shared_ptr<const Capture> whole);
    void takeCompacted();
    void putCompacted(Compacted compacted);
    // Every stored session on this capture moves to `replacement`.
    void replaceCapture(const Capture* capture, const std::shared_ptr<const Capture>& replacement,
        const std::shared_ptr<const CompactImage>& compactPixels);

    Clock m_clock;
    std::map<std::string, RenderedRevision> m_rendered; // by session id
    std::uint64_t m_renderUses = 0;
    // The whole pictures kept on purpose, the most recently used first.
    std::vector<std::shared_ptr<const Capture>> m_whole;
    std::set<const Capture*> m_compacting; // queued on the worker, not yet taken back
    bool m_resting = false;
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    // The GUI thread's callbacks find the store through this while it lives.
    std::shared_ptr<MCPSessionStore*> m_self = std::make_shared<MCPSessionStore*>(this);
    // Made on first use; none once the quit has stopped it.
    std::unique_ptr<SerialQueue> m_compactor;
};

}
