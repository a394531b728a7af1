#include "history/RoundedRectShadow.h"

#include "render/ShadowBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pixoranda {

RoundedRectShadow::RoundedRectShadow(qreal cornerRadius, qreal blur, QColor color)
    : m_cornerRadius(cornerRadius)
    , m_blur(blur)
    , m_color(color)
{
}

void RoundedRectShadow::makeTile(qreal devicePixelRatio)
{
    const double sigma = m_blur / 2 * devicePixelRatio;
    m_reach = int(std::ceil(3 * sigma));
    const int radius = int(std::ceil(m_cornerRadius * devicePixelRatio));
    // A corner slice runs from the blur's outer reach past the end of the arc by the blur's inner
    // reach, where the profile across the edge has become the straight edge's.
    m_corner = radius + 2 * m_reach;
    const int side = 2 * m_corner + 1;
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(m_reach, m_reach, side - 2 * m_reach, side - 2 * m_reach), m_cornerRadius * devicePixelRatio,
            m_cornerRadius * devicePixelRatio);
        painter.fillPath(shape, Qt::black);
    }
    blurAlphaMask(mask, sigma);

    m_tile = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    const QRgb colour = m_color.rgba();
    for (int y = 0; y < side; ++y) {
        const uchar* alpha = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(m_tile.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int a = qAlpha(colour) * alpha[x] / 255;
            out[x] = qRgba(qRed(colour) * a / 255, qGreen(colour) * a / 255, qBlue(colour) * a / 255, a);
        }
    }
    m_tile.setDevicePixelRatio(devicePixelRatio);
}

void RoundedRectShadow::paint(QPainter& painter, const QRectF& rect, bool fillsMiddle)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    if (m_tile.isNull() || m_tile.devicePixelRatio() != ratio)
        makeTile(ratio);
    // In whole device pixels, so that the slices meet without seams.
    const auto device = [ratio](qreal points) { return std::round(points * ratio); };
    const qreal left = device(rect.left()) - m_reach, top = device(rect.top()) - m_reach;
    const qreal right = device(rect.right()) + m_reach, bottom = device(rect.bottom()) + m_reach;
    const qreal c = m_corner;
    if (right - left < 2 * c || bottom - top < 2 * c) {
        painter.drawImage(QRectF(left / ratio, top / ratio, (right - left) / ratio, (bottom - top) / ratio), m_tile);
        return;
    }
    const qreal side = m_tile.width();
    // Columns and rows of the slices: in the tile, and on the painter's device.
    const qreal from[4] = { 0, c, c + 1, side };
    const qreal toX[4] = { left, left + c, right - c, right };
    const qreal toY[4] = { top, top + c, bottom - c, bottom };
    painter.save();
    // The stretched slices are uniform along their stretch: the plain scaling is exact, and quick.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1 && !fillsMiddle)
                continue;
            const QRectF source(from[column], from[row], from[column + 1] - from[column], from[row + 1] - from[row]);
            const QRectF target(toX[column] / ratio, toY[row] / ratio, (toX[column + 1] - toX[column]) / ratio,
                (toY[row + 1] - toY[row]) / ratio);
            painter.drawImage(target, m_tile, source);
        }
    painter.restore();
}

}
