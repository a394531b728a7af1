#include "editor/GeneralPasteboard.h"

#include "render/ClipboardWriter.h"
#include "render/LiveClipboardProvider.h"

#include <QGuiApplication>

namespace pixoranda {

namespace {

class SystemPasteboard final : public GeneralPasteboard {
public:
    int changeCount() const override { return ClipboardWriter::changeCount(); }
    std::optional<int> declareLive(LiveClipboardProvider& provider) override
    {
        return ClipboardWriter::writeLive(provider, QGuiApplication::clipboard());
    }
    std::optional<int> write(const QByteArray& png, const std::optional<QByteArray>& tiff) override
    {
        return ClipboardWriter::write(png, tiff, QGuiApplication::clipboard());
    }
};

}

GeneralPasteboard& GeneralPasteboard::system()
{
    static SystemPasteboard pasteboard;
    return pasteboard;
}

std::optional<int> MemoryPasteboard::declareLive(LiveClipboardProvider& provider)
{
    if (m_refusesWrites)
        return std::nullopt;
    copyFromElsewhere();
    ++m_declarations;
    m_live = provider.handle();
    return m_count;
}

std::optional<int> MemoryPasteboard::write(const QByteArray& png, const std::optional<QByteArray>& tiff)
{
    if (m_refusesWrites)
        return std::nullopt;
    copyFromElsewhere();
    m_content = Written { png, tiff };
    m_writes.push_back(*m_content);
    return m_count;
}

void MemoryPasteboard::copyFromElsewhere()
{
    ++m_count;
    // As the real clipboard does, the provider is told it is no longer needed.
    if (LiveClipboardProvider* provider = livePromise())
        provider->finished();
    m_live.reset();
    m_content.reset();
}

LiveClipboardProvider* MemoryPasteboard::livePromise() const
{
    const auto alive = m_live.lock();
    return alive ? *alive : nullptr;
}

std::optional<QByteArray> MemoryPasteboard::paste(const QString& type)
{
    if (LiveClipboardProvider* provider = livePromise())
        return provider->provideData(type);
    if (!m_content)
        return std::nullopt;
    if (type == QLatin1String(ClipboardWriter::pngType))
        return m_content->png;
    if (type == QLatin1String(ClipboardWriter::tiffType))
        return m_content->tiff;
    return std::nullopt;
}

}
