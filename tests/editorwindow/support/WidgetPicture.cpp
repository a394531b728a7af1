/*
 * Renders a widget and its children into an image at a chosen pixel ratio, after bringing its
 * style and layout up to date.
 */
#include "support/WidgetPicture.h"

#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/EditorAppearance.h"

#include <QLayout>
#include <QWidget>

namespace pixoranda::test {

QImage widgetPicture(QWidget& widget, double ratio)
{
    EditorAppearance::apply(widget);
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(CanvasBackdrop::fillColor());
    // Without DrawWindowBackground, the fill stays visible wherever nothing is painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image;
}

}
