#include "mcp/MCPSessionStore.h"

#include "render/AnnotationRenderer.h"

#include <QUuid>
#include <algorithm>

namespace pixoranda {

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
    if (!id)
        return revisions.empty() ? nullptr : revisions.back().get();
    for (const auto& stored : revisions)
        if (stored->id == *id)
            return stored.get();
    return nullptr;
}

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

std::string MCPSessionStore::newSessionID() const
{
    // 32 random bits: rare, but a repeat would replace a session and lose the agent's work.
    for (;;) {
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

const MCPSession& MCPSessionStore::create(std::shared_ptr<const Capture> capture, std::optional<FrameStyle> style)
{
    prune();
    MCPSession session;
    session.id = newSessionID();
    const QDateTime now = m_clock();
    session.created = now;
    session.lastUsed = now;
    EditState state = EditState::initial(*capture, style ? std::move(*style) : FrameStyle::load());
    session.capture = std::move(capture);
    session.revisions.push_back(std::make_shared<const MCPRevision>(MCPRevision { "r1", std::move(state), "Captured" }));
    const std::string id = session.id;
    return sessions[id] = std::move(session);
}

const MCPSession* MCPSessionStore::session(const std::string& id) const
{
    const auto it = sessions.find(id);
    return it == sessions.end() ? nullptr : &it->second;
}

void MCPSessionStore::prune()
{
    const QDateTime now = m_clock();
    std::erase_if(sessions, [&](const auto& entry) { return entry.second.lastUsed.secsTo(now) >= maxIdleSeconds; });
    while (sessions.size() > maxSessions - 1) {
        // The first of equal times met in map order goes, as min_element keeps the first minimum.
        const auto oldest = std::ranges::min_element(sessions, {}, [](const auto& entry) { return entry.second.lastUsed; });
        sessions.erase(oldest);
    }
    std::erase_if(m_rendered, [&](const auto& entry) { return !sessions.contains(entry.first); });
}

QImage MCPSessionStore::render(const MCPSession& session, const MCPRevision& revision)
{
    const auto cached = m_rendered.find(session.id);
    if (cached != m_rendered.end() && cached->second.revisionID == revision.id && cached->second.capture == session.capture) {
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
    while (m_rendered.size() > 1 && total() > renderCacheBytes) {
        const auto oldest = std::ranges::min_element(m_rendered, {}, [](const auto& entry) { return entry.second.lastUse; });
        m_rendered.erase(oldest);
    }
}

}
