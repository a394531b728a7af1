#pragma once
// The editor's lazy clipboard promise: the capture, the current recipe and the scale, rendered only
// when another application asks for the data, once per recipe, and encoded only in the type asked
// for (most applications ask for one type only, and each encoding of a 5K picture costs as much as
// the render). The editor creates one with the plain recipe and keeps it for its whole life, handing
// it a new recipe after every edit, which drops what was rendered and encoded.
//
// The clipboard does not own the provider: each declaration hands the clipboard a thin wrapper that
// asks the provider (the clipboard deletes the wrapper when another client takes over, which tells
// the provider it is finished). A wrapper whose provider is gone answers nothing.
#include "render/ClipboardWriter.h"
#include "render/OutputRecipe.h"

#include <QImage>
#include <memory>
#include <optional>

namespace pixoranda {

class LiveClipboardProvider final {
public:
    // `scale`: pixels per point of the capture.
    LiveClipboardProvider(QImage image, OutputRecipe recipe, double scale);
    LiveClipboardProvider(const LiveClipboardProvider&) = delete;
    LiveClipboardProvider& operator=(const LiveClipboardProvider&) = delete;

    const QImage& image() const { return m_image; }
    double scale() const { return m_scale; }
    const OutputRecipe& recipe() const { return m_recipe; }
    // Drops the cache, so the next request renders the new state.
    void setRecipe(OutputRecipe recipe);
    // What is cached for the current recipe: the rendered picture and each encoding made of it.
    const std::optional<QImage>& rendered() const { return m_rendered; }
    const std::optional<QByteArray>& png() const { return m_png; }
    const std::optional<QByteArray>& tiff() const { return m_tiff; }
    // The cached payload: none until the PNG has been made.
    std::optional<ClipboardWriter::Payload> cache() const;

    // The data of a requested type ("image/png", "image/tiff"), rendered and encoded when not
    // cached. Any other type gets none and renders nothing; a failed encoding gets none.
    std::optional<QByteArray> provideData(const QString& type);
    // Both encodings, the missing ones made side by side; none when the PNG cannot be made.
    std::optional<ClipboardWriter::Payload> payload();
    // The clipboard no longer needs the data.
    void finished();

    // How many times the provider has rendered.
    int renderCount() const { return m_renders; }

    // What a declaration holds on to: empty once the provider is gone.
    std::weak_ptr<LiveClipboardProvider* const> handle() const { return m_handle; }

private:
    const QImage& renderedOutput();

    QImage m_image;
    OutputRecipe m_recipe;
    double m_scale;
    std::optional<QImage> m_rendered;
    std::optional<QByteArray> m_png;
    std::optional<QByteArray> m_tiff;
    int m_renders = 0;
    std::shared_ptr<LiveClipboardProvider* const> m_handle = std::make_shared<LiveClipboardProvider* const>(this);
};

}
