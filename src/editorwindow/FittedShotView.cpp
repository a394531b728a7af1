/*
 * Draws the model's current picture scaled to fit the widget, and repaints when the model or its
 * live state signals a change.
 */
#include "editorwindow/FittedShotView.h"

#include "editor/EditorModel.h"

#include <QPainter>

namespace pixoranda {

FittedShotView::FittedShotView(const EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    connect(&model, &EditorModel::changed, this, qOverload<>(&QWidget::update));
    connect(&model.live(), &LiveCanvasState::changed, this, qOverload<>(&QWidget::update));
}

QRectF FittedShotView::shotRect() const
{
    // The proportions come from the capture's size in points, not from the image's pixels. A 1000
    // × 500 capture in a 400 × 400 view is drawn 400 × 200, starting at y 100.
    const Size points = m_model.capture().pointSize();
    if (points.width <= 0 || points.height <= 0)
        return {};
    const QSizeF size = QSizeF(points.width, points.height).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void FittedShotView::paintEvent(QPaintEvent*)
{
    const std::optional<QImage>& dragged = m_model.live().rendered();
    const QImage& image = dragged ? *dragged : m_model.rendered();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shotRect(), image);
}

}
