// Pictures dropped onto the canvas become image layers where they were dropped, in the order they
// were dropped, each a placement step further along both axes than the one before.
#include "editorwindow/ScreenshotCanvas.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasDrop.h"
#include "model/QtConversions.h"

#include <QDropEvent>
#include <QMimeData>
#include <memory>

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
    // Nothing is called once the canvas is gone; a picture that loads while a mark is dragged or a
    // text typed lands once the mark is let go or the text finished.
    EditorModel& model = m_model;
    auto loaded = std::make_shared<int>(0);
    model.loadPicturesForLayers(CanvasDrop::items(*event->mimeData()),
        { .wanted = [&model] { return model.admitsImageLayer(); },
            .deliver =
                [&model, target, loaded](QImage picture, std::size_t) {
                    // The k-th picture that loaded, not the k-th item: what does not load takes no step.
                    const double shift = EditorModel::imagePlacementStep * double((*loaded)++);
                    if (target)
                        model.addImageLayer(picture, target->point + Point { shift, shift }, target->space);
                    else
                        model.addImageLayer(picture);
                } },
        this);
}

}
