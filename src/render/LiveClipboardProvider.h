#pragma once
// The editor's lazy clipboard promise: the capture, the current recipe and the scale, rendered only
// when another application asks for the data, once per recipe, and encoded only in the type asked
// for (most applications ask for one type only, and each encoding of a 5K picture costs as much as
// the render). The editor creates one with the plain recipe and keeps it for its whole life, handing
// it a new recipe after every edit, which drops what was rendered and encoded.
//
// The clipboard shares the provider: each declaration hands the clipboard a thin wrapper that holds
// it and asks it (the clipboard deletes the wrapper when another client takes over, which tells the
// provider it is finished). What the clipboard offers it can so deliver also after the editor that
// made the promise is gone, until the final copy of its picture takes its place.
//
// The revision counts the recipes the provider was given: a picture made from the recipe of one
// revision shows what the promise shows for as long as the revision stays.
#include "render/ClipboardWriter.h"
#include "render/OutputRecipe.h"

#include <QImage>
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
    // Drops the cache, so the next request renders the new state, and starts a new revision.
    void setRecipe(OutputRecipe recipe);
    int revision() const { return m_revision; }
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

private:
    const QImage& renderedOutput();

    QImage m_image;
    OutputRecipe m_recipe;
    double m_scale;
    std::optional<QImage> m_rendered;
    std::optional<QByteArray> m_png;
    std::optional<QByteArray> m_tiff;
    int m_revision = 0;
    int m_renders = 0;
};

}
