#include "editorwindow/CanvasBackdrop.h"

#include "platform/PainterRatio.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace pixoranda {

namespace {

constexpr double spacing = 18;
constexpr double firstCentre = 9;
constexpr double dotDiameter = 2;

// Dots per row or column: centres at 9, 27, 45, … below the extent.
int dotCount(double extent)
{
    return extent <= firstCentre ? 0 : int(std::ceil((extent - firstCentre) / spacing));
}

// One 18-point cell with its dot, for a texture brush: a window of thousands of dots paints in
// one fill.
QPixmap dotTile(double ratio)
{
    static QPixmap tile;
    if (!tile.isNull() && tile.devicePixelRatio() == ratio)
        return tile;
    const int pixels = int(std::lround(spacing * ratio));
    tile = QPixmap(pixels, pixels);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CanvasBackdrop::dotColor());
    painter.drawEllipse(QPointF(firstCentre, firstCentre), dotDiameter / 2, dotDiameter / 2);
    return tile;
}

}

CanvasBackdrop::CanvasBackdrop(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CanvasBackdrop::fillColor() { return QColor(233, 233, 238); }
QColor CanvasBackdrop::dotColor() { return QColor(60, 60, 67, 41); } // 16 %

std::vector<QPointF> CanvasBackdrop::dotCentres(QSizeF area)
{
    std::vector<QPointF> centres;
    const int columns = dotCount(area.width());
    const int rows = dotCount(area.height());
    if (columns == 0 || rows == 0)
        return centres;
    centres.reserve(size_t(columns) * size_t(rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            centres.emplace_back(firstCentre + spacing * i, firstCentre + spacing * j);
    return centres;
}

void CanvasBackdrop::paint(QPainter& painter, const QRect& dirty, QSize size)
{
    painter.fillRect(dirty, fillColor());
    const int columns = dotCount(size.width());
    const int rows = dotCount(size.height());
    if (columns == 0 || rows == 0)
        return;
    // Whole cells only, so no part of a dot whose centre lies past the edge is drawn.
    const QRectF dotted(0, 0, spacing * columns, spacing * rows);
    painter.save();
    painter.setClipRect(dirty, Qt::IntersectClip);
    painter.fillRect(dotted, QBrush(dotTile(painterDevicePixelRatio(painter))));
    painter.restore();
}

void CanvasBackdrop::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paint(painter, event->rect(), size());
}

}
