/*
 * Renders a capture with its recipe on the first request for data and keeps the rendering and each
 * encoding until they are dropped. Both provideData and payload go through renderedOutput, so PNG
 * and TIFF come from one rendering; setRecipe and finished clear all three results together, so
 * none outlives its recipe.
 */
#include "render/LiveClipboardProvider.h"

#include "render/AnnotationRenderer.h"

namespace pixoranda {

LiveClipboardProvider::LiveClipboardProvider(QImage image, OutputRecipe recipe, double scale)
    : m_image(std::move(image))
    , m_recipe(std::move(recipe))
    , m_scale(scale)
{
}

void LiveClipboardProvider::setRecipe(OutputRecipe recipe)
{
    m_recipe = std::move(recipe);
    ++m_revision;
    finished();
}

std::optional<ClipboardWriter::Payload> LiveClipboardProvider::cache() const
{
    // A TIFF alone gives no payload; with a PNG, the TIFF may still be absent.
    if (!m_png)
        return std::nullopt;
    return ClipboardWriter::Payload { *m_png, m_tiff };
}

const QImage& LiveClipboardProvider::renderedOutput()
{
    if (m_rendered)
        return *m_rendered;
    ++m_renders;
    return m_rendered.emplace(AnnotationRenderer::renderOutput(m_image, m_recipe, m_scale));
}

std::optional<QByteArray> LiveClipboardProvider::provideData(const QString& type)
{
    if (type == QLatin1String(ClipboardWriter::pngType)) {
        // A failed encoding leaves m_png empty, so the next request tries again from the cached
        // rendering.
        if (!m_png)
            m_png = ClipboardWriter::pngData(renderedOutput(), m_scale);
        return m_png;
    }
    if (type == QLatin1String(ClipboardWriter::tiffType)) {
        if (!m_tiff)
            m_tiff = ClipboardWriter::tiffData(renderedOutput(), m_scale);
        return m_tiff;
    }
    return std::nullopt;
}

std::optional<ClipboardWriter::Payload> LiveClipboardProvider::payload()
{
    const QImage& output = renderedOutput();
    if (!m_png && !m_tiff) {
        if (std::optional<ClipboardWriter::Payload> both = ClipboardWriter::payload(output, m_scale)) {
            m_png = both->png;
            m_tiff = both->tiff;
        }
    } else if (!m_png) {
        m_png = ClipboardWriter::pngData(output, m_scale);
    } else if (!m_tiff) {
        m_tiff = ClipboardWriter::tiffData(output, m_scale);
    }
    return cache();
}

void LiveClipboardProvider::finished()
{
    // The recipe and revision stay, so a later request renders the same recipe again.
    m_rendered.reset();
    m_png.reset();
    m_tiff.reset();
}

}
