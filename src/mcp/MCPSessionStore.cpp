/*
 * Stores the agent sessions and moves their pictures between whole and compact form. A created or
 * looked-up session puts its capture at the front of m_whole, and what then exceeds the byte limit
 * is queued for the worker. The worker leaves its result in the inbox and posts takeCompacted to
 * the GUI thread; create, session and rest call it too, so a result may be in place before that
 * callback comes. putCompacted drops a result whose picture is back in m_whole, and otherwise
 * replaceCapture swaps it into the sessions sharing that capture. Renders are kept apart, one per
 * session, and go when the session is pruned or compacted.
 */
#include "mcp/MCPSessionStore.h"

#include "mcp/MCPOperationError.h"
#include "platform/FreeMemory.h"
#include "render/AnnotationRenderer.h"

#include <QUuid>
#include <algorithm>

namespace pixoranda {

// The id comes from the count, so with r1 and r2 stored the next is r3; this stays unique only as
// long as revisions are appended and none is taken out. Moving `lastUsed` here is what puts off
// pruning, as a lookup does not.
std::string MCPSession::addRevision(EditState state, std::string note, QDateTime now)
{
    std::string id = "r";
    id += std::to_string(revisions.size() + 1);
    revisions.push_back(std::make_shared<const MCPRevision>(MCPRevision { id, std::move(state), std::move(note) }));
    lastUsed = std::move(now);
    return id;
}

const MCPRevision* MCPSession::revision(const std::optional<std::string>& id) const
{
    // back() on an empty list is undefined, and a session built by hand may have no revisions yet.
    if (!id)
        return revisions.empty() ? nullptr : revisions.back().get();
    for (const auto& stored : revisions)
        if (stored->id == *id)
            return stored.get();
    return nullptr;
}

// Draws from `capture->image`, so the session has to be whole, as `create` and `session` return
// it. Without a capture the result is a null image.
QImage MCPSession::render(const MCPRevision& revision) const
{
    if (!capture)
        return {};
    const OutputRecipe recipe = rendererInput(*capture, revision.state);
    return AnnotationRenderer::renderOutput(capture->image, recipe, capture->pixelDensity());
}

MCPSessionStore& MCPSessionStore::shared()
{
    static MCPSessionStore store;
    return store;
}

MCPSessionStore::MCPSessionStore(Clock clock)
    : m_clock(std::move(clock))
{
}

// Members are destroyed in reverse order of declaration: the worker first, then `m_self`. A
// callback still waiting on the GUI thread then finds nothing to lock and does nothing.
MCPSessionStore::~MCPSessionStore()
{
    // What is still queued is not worth compacting any more; the worker ends with the store.
    m_inbox->stopping = true;
}

std::string MCPSessionStore::newSessionID() const
{
    // 32 random bits: rare, but a repeat would replace a session and lose the agent's work.
    for (;;) {
        // The first eight characters are the first group of the UUID: 1b4e28ba-2fa1-… gives
        // shot-1b4e28ba. The loop ends only with an id not in use, so `makeUUID` has to come up
        // with one.
        const QString uuid = makeUUID().toString(QUuid::WithoutBraces);
        std::string id = "shot-" + uuid.left(8).toLower().toStdString();
        if (!sessions.contains(id))
            return id;
    }
}

const MCPSession& MCPSessionStore::create(Capture capture, std::optional<FrameStyle> style)
{
    return create(std::make_shared<const Capture>(std::move(capture)), std::move(style));
}

// `capture` must not be null, since r1 is made from it.
const MCPSession& MCPSessionStore::create(std::shared_ptr<const Capture> capture, std::optional<FrameStyle> style)
{
    takeCompacted();
    prune();
    MCPSession session;
    session.id = newSessionID();
    const QDateTime now = m_clock();
    session.created = now;
    session.lastUsed = now;
    // Reads the capture, so it has to come before the pointer is moved into the session below.
    EditState state = EditState::initial(*capture, style ? std::move(*style) : FrameStyle::load());
    session.capture = std::move(capture);
    session.revisions.push_back(std::make_shared<const MCPRevision>(MCPRevision { "r1", std::move(state), "Captured" }));
    const std::string id = session.id;
    MCPSession& stored = sessions[id] = std::move(session);
    keepWhole(stored.capture);
    return stored;
}

const MCPSession* MCPSessionStore::session(const std::string& id)
{
    takeCompacted();
    const auto it = sessions.find(id);
    if (it == sessions.end())
        return nullptr;
    // The order matters: restoring gives the session a new capture, and that one belongs in
    // `m_whole`, not the one without pixels. When restoring throws, `m_whole` is left as it was.
    restoreWhole(it->second);
    keepWhole(it->second.capture);
    return &it->second;
}

void MCPSessionStore::prune()
{
    const QDateTime now = m_clock();
    // A session idle for exactly 86400 seconds goes, one idle for 86399 stays. If the clock was
    // set back the difference is negative, and the session stays.
    std::erase_if(sessions, [&](const auto& entry) { return entry.second.lastUsed.secsTo(now) >= maxIdleSeconds; });
    // Makes room for the session about to be stored: with 30 present, 30 > 29 drops one, and the
    // new one brings the count back to 30.
    while (sessions.size() > maxSessions - 1) {
        // The first of equal times met in map order goes, as min_element keeps the first minimum.
        const auto oldest = std::ranges::min_element(sessions, {}, [](const auto& entry) { return entry.second.lastUsed; });
        sessions.erase(oldest);
    }
    // Comes after both removals, so that the renders and whole pictures of the sessions just
    // dropped are let go as well.
    std::erase_if(m_rendered, [&](const auto& entry) { return !sessions.contains(entry.first); });
    forgetUnheldWhole();
}

QImage MCPSessionStore::render(const MCPSession& session, const MCPRevision& revision)
{
    // One render is kept per session: asking for r1 after r3 replaces the picture of r3, and going
    // back to r3 draws it again.
    const auto cached = m_rendered.find(session.id);
    if (cached != m_rendered.end() && cached->second.revisionID == revision.id
        && cached->second.capture.lock() == session.capture) {
        // A counter rather than a time, so no two uses are equal and the least recent one is
        // always clear.
        cached->second.lastUse = ++m_renderUses;
        return cached->second.image;
    }
    QImage image = session.render(revision);
    if (!sessions.contains(session.id))
        return image; // a session that is not stored (any more) is not kept
    m_rendered[session.id] = RenderedRevision { session.capture, revision.id, image, ++m_renderUses };
    trimRenderCache();
    return image;
}

void MCPSessionStore::trimRenderCache()
{
    const auto total = [&] {
        qsizetype bytes = 0;
        for (const auto& [id, rendered] : m_rendered)
            bytes += rendered.image.sizeInBytes();
        return bytes;
    };
    // Five renders of 60 MiB make 300, over the limit of 256, so the least recently used goes and
    // 240 remain. The last one stays whatever its size; it is the one just made, which has the
    // highest `lastUse`.
    while (m_rendered.size() > 1 && total() > renderCacheBytes) {
        const auto oldest = std::ranges::min_element(m_rendered, {}, [](const auto& entry) { return entry.second.lastUse; });
        m_rendered.erase(oldest);
    }
}

void MCPSessionStore::rest()
{
    takeCompacted();
    releaseRenders();
    // Has to be empty before results come back, because putCompacted leaves a picture listed here
    // whole.
    m_whole.clear();
    // Every whole picture, those refused memory before included.
    for (const auto& [id, session] : sessions)
        queueCompaction(session.capture);
    // The caller hands the pages freed so far back; those of the pictures compacted now go once
    // the last of them is in place.
    m_resting = true;
}

qsizetype MCPSessionStore::heldBytes() const
{
    // Counts by address, so two sessions sharing one capture add its pixels once. A picture queued
    // for compaction counts as whole until its result is in place.
    std::set<const void*> counted;
    qsizetype bytes = 0;
    for (const auto& [id, session] : sessions) {
        if (session.capture && counted.insert(session.capture.get()).second)
            bytes += session.capture->image.sizeInBytes();
        if (session.compactPixels && counted.insert(session.compactPixels.get()).second)
            bytes += session.compactPixels->sizeInBytes();
    }
    for (const auto& [id, rendered] : m_rendered)
        bytes += rendered.image.sizeInBytes();
    return bytes;
}

void MCPSessionStore::finishCompacting()
{
    // The queue runs its jobs in order, so once this empty one has run, the results of those
    // before it are in the inbox. Their callbacks come later and find it empty.
    if (m_compactor)
        m_compactor->sync([] {});
    takeCompacted();
}

void MCPSessionStore::stopCompacting()
{
    // Set before the worker is joined: jobs still queued then skip the compaction and just hand
    // their picture back.
    m_inbox->stopping = true;
    m_compactor.reset();
    // What the worker handed back is let go: those sessions stay whole.
    m_compacting.clear();
    // The old inbox stays marked as stopping, which would make a later worker skip its jobs.
    // Callbacks already posted look into this new one.
    m_inbox = std::make_shared<Inbox>();
}

void MCPSessionStore::restoreWhole(MCPSession& session)
{
    if (!session.compactPixels)
        return;
    std::optional<QImage> image = restoreImage(*session.compactPixels);
    if (!image)
        throw MCPOperationError("There isn't enough memory to open the picture of " + session.id + " now. Try again in a moment.");
    // The stored capture is const and may be shared with copies that tools hold, so a new one is
    // built from its facts and the restored pixels.
    Capture whole = *session.capture;
    whole.image = std::move(*image);
    replaceCapture(session.capture.get(), std::make_shared<const Capture>(std::move(whole)), nullptr);
}

void MCPSessionStore::keepWhole(const std::shared_ptr<const Capture>& capture)
{
    m_resting = false;
    // Taken out before it is put in front, so it is listed once and its bytes are not counted
    // twice.
    std::erase(m_whole, capture);
    m_whole.insert(m_whole.begin(), capture);
    qsizetype kept = 0;
    for (auto it = m_whole.begin(); it != m_whole.end();) {
        // The sum includes pictures being sent away, so once it passes the limit everything older
        // goes too: with 50, 20 and 5 MiB, the 20 brings it to 70 and the 5 to 75, and both are
        // queued.
        kept += (*it)->image.sizeInBytes();
        if (it == m_whole.begin() || kept <= wholePixelBytes) {
            ++it;
            continue;
        }
        queueCompaction(*it);
        it = m_whole.erase(it);
    }
}

void MCPSessionStore::forgetUnheldWhole()
{
    std::erase_if(m_whole, [&](const std::shared_ptr<const Capture>& whole) {
        return std::ranges::none_of(sessions, [&](const auto& entry) { return entry.second.capture == whole; });
    });
}

void MCPSessionStore::queueCompaction(std::shared_ptr<const Capture> whole)
{
    // Nothing to do without pixels, or when this capture is already queued. The address is a sound
    // key because the job, and then the inbox, holds the capture, so no other can take its place
    // in memory meanwhile.
    if (!whole || whole->image.isNull() || !m_compacting.insert(whole.get()).second)
        return;
    if (!m_compactor)
        m_compactor = std::make_unique<SerialQueue>("Pixoranda.MCPSessionPixels");
    // The job gets its own copies of all it needs and reaches the store only through the weak
    // pointer, on the GUI thread; the store may be gone by then.
    m_compactor->async([inbox = m_inbox, self = std::weak_ptr(m_self), compact = compactImage, whole = std::move(whole)]() mutable {
        std::optional<CompactImage> compacted = inbox->stopping ? std::nullopt : compact(whole->image);
        {
            std::lock_guard lock(inbox->mutex);
            inbox->done.push_back(Compacted { std::move(whole), std::move(compacted) });
        }
        runOnMain([self] {
            if (const std::shared_ptr<MCPSessionStore*> store = self.lock())
                (*store)->takeCompacted();
        });
    });
}

void MCPSessionStore::takeCompacted()
{
    std::vector<Compacted> done;
    {
        // Swapped out under the lock, so the worker can hand in more while these are put in place.
        std::lock_guard lock(m_inbox->mutex);
        done.swap(m_inbox->done);
    }
    if (done.empty())
        return;
    // Each result takes its whole pixels with it as it is put in place, before the pages go back.
    for (Compacted& compacted : done)
        putCompacted(std::move(compacted));
    if (m_resting && m_compacting.empty())
        returnFreeMemoryToSystem();
}

void MCPSessionStore::putCompacted(Compacted compacted)
{
    const Capture* whole = compacted.whole.get();
    // Done whatever comes of the result, so that a picture left whole can be queued again later.
    m_compacting.erase(whole);
    // Refused memory leaves the picture whole; one used since it was queued stays whole as well.
    if (!compacted.compact || std::ranges::find(m_whole, compacted.whole) != m_whole.end())
        return;
    // A session not in use has no use for its render either.
    std::erase_if(m_rendered, [&](const auto& entry) { return entry.second.capture.lock() == compacted.whole; });
    // Copies no pixels, as QImage shares them until one side writes; clearing the image then
    // leaves just the facts.
    Capture facts = *whole;
    facts.image = QImage();
    replaceCapture(whole, std::make_shared<const Capture>(std::move(facts)),
        std::make_shared<const CompactImage>(std::move(*compacted.compact)));
}

// `capture` is compared and never read, since replacing its last holder may free it.
void MCPSessionStore::replaceCapture(const Capture* capture, const std::shared_ptr<const Capture>& replacement,
    const std::shared_ptr<const CompactImage>& compactPixels)
{
    for (auto& [id, session] : sessions)
        if (session.capture.get() == capture) {
            session.capture = replacement;
            session.compactPixels = compactPixels;
        }
}

}
