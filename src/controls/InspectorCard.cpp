#include "controls/InspectorCard.h"

#include "controls/WholePixels.h"

#include <QHash>
#include <QPainter>

namespace pixoranda {

namespace {

constexpr double cornerRadius = 10;
// The corner pieces of the cached card: the rounded corner and its border lie inside this many
// points from each edge, and the card is the same along the rest of each edge.
constexpr int cornerSide = 11;
constexpr int templateSide = 2 * cornerSide + 1;

void drawCard(QPainter& painter, const QRectF& bounds)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
}

// A small card drawn once per pixel ratio; its corners, its middle row and column stretched along
// the edges, and a white middle make up a card of any size with the same pixels, without
// rasterising a tall antialiased outline on every paint.
const QImage& cardTemplate(int ratio)
{
    static QHash<int, QImage> templates;
    QImage& image = templates[ratio];
    if (image.isNull()) {
        image = QImage(templateSide * ratio, templateSide * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawCard(painter, QRectF(0, 0, templateSide, templateSide));
    }
    return image;
}

}

InspectorCard::InspectorCard(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(12, 10, 12, 10);
    m_stack->setSpacing(spacing);
}

void InspectorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // At a fractional ratio the card's edges fall between pixels in ways the template cannot show.
    const double ratio = devicePixelRatioF();
    if (!paintsOnWholePixels(painter, ratio) || w < templateSide || h < templateSide) {
        drawCard(painter, rect());
        return;
    }
    const int r = int(ratio);
    const QImage& card = cardTemplate(r);
    const int c = cornerSide;
    const auto piece = [&](int x, int y, int width, int height) { return QRect(x * r, y * r, width * r, height * r); };
    const int far = c + 1; // where the template's trailing corners start
    painter.drawImage(QRect(0, 0, c, c), card, piece(0, 0, c, c));
    painter.drawImage(QRect(w - c, 0, c, c), card, piece(far, 0, c, c));
    painter.drawImage(QRect(0, h - c, c, c), card, piece(0, far, c, c));
    painter.drawImage(QRect(w - c, h - c, c, c), card, piece(far, far, c, c));
    painter.drawImage(QRect(c, 0, w - 2 * c, c), card, piece(c, 0, 1, c));
    painter.drawImage(QRect(c, h - c, w - 2 * c, c), card, piece(c, far, 1, c));
    painter.drawImage(QRect(0, c, c, h - 2 * c), card, piece(0, c, c, 1));
    painter.drawImage(QRect(w - c, c, c, h - 2 * c), card, piece(far, c, c, 1));
    painter.fillRect(QRect(c, c, w - 2 * c, h - 2 * c), Qt::white);
}

}
