/*
 * Gives the editor one way to write and read the general clipboard, backed by the desktop or by
 * memory. Writes answer with a change count, which the editor can compare later to see whether its
 * content is still there. Reads go through offer(), so picking files and pictures out of a paste
 * is the same code for both kinds. In memory, a live provider is wrapped as mime data that renders
 * on request, while plain bytes are stored as given.
 */
#include "editor/GeneralPasteboard.h"

#include "model/LoadImageFile.h"
#include "render/ClipboardWriter.h"
#include "render/LiveClipboardProvider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>

namespace pixoranda {

namespace {

class SystemPasteboard final : public GeneralPasteboard {
public:
    int changeCount() const override { return ClipboardWriter::changeCount(); }
    std::optional<int> declareLive(std::shared_ptr<LiveClipboardProvider> provider) override
    {
        return ClipboardWriter::writeLive(std::move(provider), QGuiApplication::clipboard());
    }
    std::optional<int> write(const QByteArray& png, const std::optional<QByteArray>& tiff) override
    {
        return ClipboardWriter::write(png, tiff, QGuiApplication::clipboard());
    }

protected:
    const QMimeData* offer() const override { return QGuiApplication::clipboard()->mimeData(); }
};

// PNG wins wherever it stands in the list; otherwise the owner's order decides. From text/html,
// image/bmp, image/tiff the answer is image/bmp, and with no image type it is empty.
QString firstPictureType(const QStringList& types)
{
    if (types.contains(QLatin1String(ClipboardWriter::pngType)))
        return QLatin1String(ClipboardWriter::pngType);
    const auto found = std::ranges::find_if(types, [](const QString& type) { return type.startsWith(u"image/"); });
    return found == types.end() ? QString() : *found;
}

// The memory clipboard's own promise as a paste in this process sees it: rendered when asked.
class MemoryPromise final : public QMimeData {
public:
    explicit MemoryPromise(std::shared_ptr<LiveClipboardProvider> provider) : m_provider(std::move(provider)) { }

    QStringList formats() const override
    {
        return { QString::fromLatin1(ClipboardWriter::pngType), QString::fromLatin1(ClipboardWriter::tiffType) };
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        // When the provider has nothing for the type, the invalid variant reaches pastedImage as
        // empty bytes, which it answers with none.
        if (const std::optional<QByteArray> data = m_provider->provideData(type))
            return *data;
        return {};
    }

private:
    std::shared_ptr<LiveClipboardProvider> m_provider;
};

}

QStringList GeneralPasteboard::pastedFiles() const
{
    const QMimeData* data = offer();
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

std::optional<QImage> GeneralPasteboard::pastedImage() const
{
    const QMimeData* data = offer();
    if (!data)
        return std::nullopt;
    const QString type = firstPictureType(data->formats());
    if (type.isEmpty())
        return std::nullopt;
    // Looked up again: the owner may have changed while its types were asked for, and the offer
    // that listed them is then gone.
    data = offer();
    if (!data)
        return std::nullopt;
    // A new owner may not offer the type picked from the old list; the bytes are then empty.
    const QByteArray bytes = data->data(type);
    if (bytes.isEmpty())
        return std::nullopt;
    return loadImageData(bytes, false);
}

GeneralPasteboard& GeneralPasteboard::system()
{
    static SystemPasteboard pasteboard;
    return pasteboard;
}

std::optional<int> MemoryPasteboard::declareLive(std::shared_ptr<LiveClipboardProvider> provider)
{
    // Refused before anything changes, so the count and the previous content survive a failed
    // declaration.
    if (m_refusesWrites || !provider)
        return std::nullopt;
    // Retires the previous content and moves the count first, since it clears the very members set
    // below. From a count of 4, this declaration returns 5.
    copyFromElsewhere();
    ++m_declarations;
    m_live = provider;
    // What is written is on offer to every paste, this process's own included.
    m_offer = std::make_unique<MemoryPromise>(std::move(provider));
    return m_count;
}

std::optional<int> MemoryPasteboard::write(const QByteArray& png, const std::optional<QByteArray>& tiff)
{
    if (m_refusesWrites)
        return std::nullopt;
    copyFromElsewhere();
    m_content = Written { png, tiff };
    m_writes.push_back(*m_content);
    auto offer = std::make_unique<QMimeData>();
    offer->setData(QString::fromLatin1(ClipboardWriter::pngType), png);
    if (tiff)
        offer->setData(QString::fromLatin1(ClipboardWriter::tiffType), *tiff);
    m_offer = std::move(offer);
    return m_count;
}

void MemoryPasteboard::copyFromElsewhere(std::unique_ptr<QMimeData> data)
{
    // Clearing comes first because it also drops m_offer, and would take the new data with it.
    copyFromElsewhere();
    m_offer = std::move(data);
}

void MemoryPasteboard::copyFromElsewhere()
{
    ++m_count;
    // The old promise stops being offered before its provider is told it is finished; then the
    // last reference held here goes.
    m_offer.reset();
    // As the real clipboard does, the provider is told it is no longer needed.
    if (m_live)
        m_live->finished();
    m_live.reset();
    m_content.reset();
}

// A live promise and written content never coexist, as both kinds of write clear the two before
// setting one. Data passed to copyFromElsewhere is seen only through offer(), so it yields none
// here.
std::optional<QByteArray> MemoryPasteboard::paste(const QString& type)
{
    if (LiveClipboardProvider* provider = livePromise())
        return provider->provideData(type);
    if (!m_content)
        return std::nullopt;
    if (type == QLatin1String(ClipboardWriter::pngType))
        return m_content->png;
    // Still none when the write carried no TIFF.
    if (type == QLatin1String(ClipboardWriter::tiffType))
        return m_content->tiff;
    return std::nullopt;
}

}
