// Pictures dropped onto the canvas become image layers where they were dropped, in the order they
// were dropped, each 0.03 further along both axes than the one before.
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasDrop.h"
#include "model/QtConversions.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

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
    const QPointer<ScreenshotCanvas> canvas(this);
    CanvasDrop::loadAll(CanvasDrop::items(*event->mimeData()), this, [canvas, target](std::vector<QImage> pictures) {
        if (!canvas)
            return;
        for (size_t k = 0; k < pictures.size(); ++k) {
            if (target) {
                const double shift = 0.03 * double(k);
                canvas->model().addImageLayer(pictures[k], target->point + Point { shift, shift }, target->space);
            } else {
                canvas->model().addImageLayer(pictures[k]);
            }
        }
    });
}

}
