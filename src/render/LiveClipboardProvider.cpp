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
    m_cache.reset();
}

std::optional<ClipboardWriter::Payload> LiveClipboardProvider::payload()
{
    if (m_cache)
        return m_cache;
    ++m_renders;
    QImage output = AnnotationRenderer::render(m_image, m_recipe, m_scale);
    if (m_recipe.style.backgroundOn && !m_recipe.canvasMarks.empty())
        output = AnnotationRenderer::overlayCanvasMarks(output, m_recipe.canvasMarks, m_scale);
    m_cache = ClipboardWriter::payload(output, m_scale);
    return m_cache;
}

std::optional<QByteArray> LiveClipboardProvider::provideData(const QString& type)
{
    const std::optional<ClipboardWriter::Payload> data = payload();
    if (!data)
        return std::nullopt;
    if (type == QLatin1String(ClipboardWriter::pngType))
        return data->png;
    if (type == QLatin1String(ClipboardWriter::tiffType))
        return data->tiff;
    return std::nullopt;
}

void LiveClipboardProvider::finished() { m_cache.reset(); }

}
