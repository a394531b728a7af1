// The pictures of the state: the edited shot the editor shows, the finished output, and the small
// copies of the capture that previews and drags draw from.
#include "editor/EditorModel.h"

#include "render/AnnotationRenderer.h"
#include "render/Pixellate.h"
#include "render/WindowCornerFill.h"
#include "model/WindowChrome.h"
#include "platform/SerialQueue.h"

#include <QPointer>
#include <algorithm>

namespace pixoranda {

std::optional<ShotRenderCache::WindowCorners> EditorModel::windowCorners(QSize imageSize) const
{
    if (!m_fitToWindow || !m_capture.windowFrame)
        return std::nullopt;
    const Rect& frame = *m_capture.windowFrame;
    const double w = imageSize.width(), h = imageSize.height();
    const Rect pixels(frame.minX() * w, frame.minY() * h, frame.width() * w, frame.height() * h);
    const double pixelsPerPoint = w / std::max(1.0, m_capture.pointSize().width);
    return ShotRenderCache::WindowCorners { pixels, (windowRadius() - 1) * pixelsPerPoint };
}

const QImage& EditorModel::renderShot()
{
    return m_shot.update(m_capture.image, shotMarks(), m_capture.pixelDensity(), windowCorners(m_capture.image.size()));
}

void EditorModel::rerender()
{
    // Pictures put on top of the shot's pictures are drawn on a pool thread and shown once drawn;
    // whatever asks for the shot meanwhile takes them first.
    auto madeOnPool = [model = QPointer<EditorModel>(this)](int serial) {
        // The model is checked on the GUI thread, where it is deleted.
        runOnMain([model, serial] {
            if (model && model->m_shot.finishAddedPictures(serial))
                emit model->changed();
        });
    };
    if (!m_shot.startAddedPictures(m_capture.image, shotMarks(), m_capture.pixelDensity(), windowCorners(m_capture.image.size()),
            std::move(madeOnPool)))
        renderShot();
    emit changed();
}

QImage EditorModel::fillShotCorners(const QImage& image) const
{
    const std::optional<ShotRenderCache::WindowCorners> corners = windowCorners(image.size());
    if (!corners)
        return image;
    return AnnotationRenderer::fillWindowCorners(image, corners->pixels, corners->radius).value_or(image);
}

QImage EditorModel::outputImage() const
{
    return AnnotationRenderer::renderOutput(m_capture.image, outputRecipe(), m_capture.pixelDensity());
}

const EditorModel::PreviewSource& EditorModel::previewSource() const
{
    if (!m_previewSource) {
        const AnnotationRenderer::Downscaled small
            = AnnotationRenderer::downscale(m_capture.image, previewSideLimit, m_capture.pixelDensity());
        m_previewSource = PreviewSource { small.image, small.scale };
    }
    return *m_previewSource;
}

const std::optional<QImage>& EditorModel::previewPixelated() const
{
    if (!m_previewPixelated) {
        const PreviewSource& source = previewSource();
        m_previewPixelated = AnnotationRenderer::pixellate(source.image, AnnotationRenderer::pixellationBlock(source.scale));
    }
    return *m_previewPixelated;
}

bool EditorModel::isDarkShot() const
{
    if (!m_isDarkShot)
        m_isDarkShot = isDarkTopEdge(m_capture.image);
    return *m_isDarkShot;
}

}
