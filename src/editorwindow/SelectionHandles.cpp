/*
 * Paints a selection handle by copying a cached picture into place. draw() maps the handle's unit
 * point through the reference rectangle to view coordinates, turns its type into one of three
 * looks and asks handleImage() for the matching picture at the painter's pixel ratio. The first
 * request for a look and ratio renders the shadow, white fill, accent outline and, for the rotate
 * look, a symbol; later requests reuse the result.
 */
#include "editorwindow/SelectionHandles.h"

#include "editorwindow/CanvasAids.h"
#include "editorwindow/CanvasPlacement.h"
#include "platform/PainterRatio.h"
#include "platform/SymbolIcons.h"
#include "render/ShadowBlur.h"

#include <QHash>
#include <QPainter>
#include <cmath>

namespace pixoranda::SelectionHandles {

namespace {

using Type = AnnotationHitTester::HandleKind::Type;

enum class Look { square, circle, rotate };

Look lookOf(Type type)
{
    switch (type) {
    case Type::resize:
        return Look::square;
    case Type::rotate:
        return Look::rotate;
    default:
        return Look::circle;
    }
}

QPainterPath shape(Look look, const QRectF& rect)
{
    QPainterPath path;
    if (look == Look::square)
        path.addRoundedRect(rect, 2, 2);
    else
        path.addEllipse(rect);
    return path;
}

// A handle drawn once per look and ratio, with its shadow, centred in a square of side 2·reach.
const QImage& handleImage(Look look, double ratio)
{
    static QHash<QPair<int, int>, QImage> images;
    // The ratio is keyed in hundredths, so 1.25 becomes 125 and nearly equal doubles share one
    // entry.
    const auto key = qMakePair(int(look), int(std::lround(ratio * 100)));
    if (const auto found = images.constFind(key); found != images.constEnd())
        return *found;
    const double side = look == Look::rotate ? rotateSide : handleSide;
    // At ratio 2 this is 2 · 12 · 2 = 48 pixels a side; rounding up keeps a fractional ratio from
    // cutting off the edge.
    const int pixels = int(std::ceil(2 * reach * ratio));
    QImage shapeImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    shapeImage.fill(Qt::transparent);
    const QRectF rect(reach - side / 2, reach - side / 2, side, side);
    {
        // The white shape gets an image of its own because the shadow is made from it. The inner
        // scope ends this painter before the image is read.
        QPainter painter(&shapeImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.fillPath(shape(look, rect), Qt::white);
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Drawn before the painter is scaled, so the 2-point figure is multiplied by the ratio here.
    drawShadow(painter, shapeImage, QPoint(0, 0), Shadow { QColor(0, 0, 0, 77), Point {}, 2 * ratio });
    painter.drawImage(0, 0, shapeImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    QPen pen = CanvasAids::pen(CanvasAids::accent(), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape(look, rect));
    if (look == Look::rotate) {
        constexpr double symbol = 9; // the symbol at a bold 8-point size
        SymbolIcons::paint(painter, QRectF(reach - symbol / 2, reach - symbol / 2, symbol, symbol),
            QStringLiteral("arrow.clockwise"), CanvasAids::accent());
    }
    painter.end();
    // With the ratio set, the 48 pixels of the example count as 24 points, which is the size
    // draw() centres by subtracting reach.
    image.setDevicePixelRatio(ratio);
    return *images.insert(key, image);
}

}

void draw(QPainter& painter, const AnnotationHitTester::Handle& handle, const Rect& reference)
{
    const Point centre = viewPoint(reference, handle.point);
    const QImage& image = handleImage(lookOf(handle.kind.type), painterDevicePixelRatio(painter));
    painter.drawImage(QPointF(centre.x - reach, centre.y - reach), image);
}

}
