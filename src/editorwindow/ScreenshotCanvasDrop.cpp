// Pictures dropped onto the canvas become image layers where they were dropped, in the order they
// were dropped, each a placement step further along both axes than the one before.
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasDrop.h"
#include "model/QtConversions.h"

#include <QDropEvent>
#include <QMimeData>

namespace pixoranda {

void ScreenshotCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && CanvasDrop::accepts(*event->mimeData()))
        event->acceptProposedAction();
}

void ScreenshotCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && CanvasDrop::accepts(*event->mimeData()))
        event->acceptProposedAction();
}

void ScreenshotCanvas::dropEvent(QDropEvent* event)
{
    if (!event->mimeData())
        return;
    const Point at = fromQt(event->position());
    const std::optional<EditorModel::HitTarget> target = m_model.hitTarget(m_placement.shotPoint(at), m_placement.canvasPoint(at));
    event->acceptProposedAction();
    // Each picture becomes a layer as soon as it is decoded, so a large drop holds one picture at a
    // time; once the window has no room left the rest is not even read, and one beep says so.
    // Nothing is called once the canvas is gone.
    loadLayerPictures(CanvasDrop::items(*event->mimeData()), this,
        { .wanted = [this] { return m_model.admitsImageLayer(); },
            .deliver =
                [this, target, k = 0](QImage picture, std::size_t) mutable {
                    // The k-th picture that loaded, not the k-th item: what does not load takes no step.
                    const double shift = EditorModel::imagePlacementStep * double(k++);
                    if (target)
                        m_model.addImageLayer(picture, target->point + Point { shift, shift }, target->space);
                    else
                        m_model.addImageLayer(picture);
                } });
}

}
