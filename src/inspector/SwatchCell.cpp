/*
 * Draws the square cells of the backdrop grids. A swatch cell turns a style and an index into a
 * cache key, gets its picture from the shared SwatchCache, and offers it for keeping only while
 * visible or when shown. Painting has two layers: the face (picture and hairline), which may be
 * copied from an image stored under the key, and the ring, drawn fresh on top so that choosing a
 * cell never spoils the stored face. The ellipsis cell shares only the geometry and the hairline.
 */
#include "inspector/SwatchCell.h"

#include "controls/InspectorLook.h"
#include "controls/WholePixels.h"
#include "inspector/BackgroundChoices.h"
#include "inspector/SwatchImage.h"
#include "platform/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace pixoranda {

namespace {

constexpr double swatchRadius = 7;
constexpr double ringRadius = 9;
constexpr double ringWidth = 2;
const QColor ringBlue = QColor(0, 122, 255);
const QColor hairline = QColor(0, 0, 0, 38);

// The square the swatch fills inside a cell of this size.
QRectF swatchRect(const QRect& cell)
{
    // Room for the ring is taken from both sides of the shorter edge: a 32 × 32 cell leaves 32 - 2
    // * 3 = 26 points.
    const double side = std::min(cell.width(), cell.height()) - 2 * SwatchCell::ringInset;
    return QRectF(cell.center().x() + 0.5 - side / 2, cell.center().y() + 0.5 - side / 2, side, side);
}

void drawHairline(QPainter& painter, const QRectF& square)
{
    painter.setPen(QPen(hairline, 0.5));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so moving the path in by half the 0.5 width keeps the
    // line within the swatch.
    painter.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), swatchRadius, swatchRadius);
}

}

SwatchCell::SwatchCell(const FrameStyle& style, int index, std::optional<int> swatchSide, QWidget* parent)
    : QAbstractButton(parent)
    , m_index(-1)
    , m_side(swatchSide)
{
    setChoice(style, index);
    setFocusPolicy(Qt::TabFocus);
    if (m_side)
        setFixedSize(*m_side + 2 * ringInset, *m_side + 2 * ringInset);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SwatchCell::setChoice(const FrameStyle& style, int index)
{
    const FrameStyle swatch = BackgroundChoices::swatchStyle(style, index);
    QString key = SwatchCache::key(swatch);
    // An unchanged choice stops here, before any lookup, rendering or repaint. The ring is not
    // part of the choice and is set separately.
    if (key == m_key && index == m_index)
        return;
    m_index = index;
    m_key = std::move(key);
    // A backdrop that cannot be rendered becomes a null image, and paintFace then draws just the
    // hairline.
    m_image = SwatchCache::shared().findOrRender(m_key, swatch).value_or(QImage());
    // A cell already on screen gets no show event for its new picture, so it is kept here; a
    // hidden cell leaves that to showEvent.
    if (isVisible() && !m_image.isNull())
        SwatchCache::shared().keep(m_key, m_image);
    const QString name = FrameStyle::presetName(style.kind, index);
    setToolTip(name);
    setAccessibleName(name);
    update();
}

QSize SwatchCell::sizeHint() const
{
    // Without a fixed side the hint is 26 + 2 * 3 = 32, the same as the ellipsis cell's.
    const int side = m_side.value_or(26) + 2 * ringInset;
    return QSize(side, side);
}

void SwatchCell::setRinged(bool ringed)
{
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

void SwatchCell::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    if (!m_image.isNull())
        SwatchCache::shared().keep(m_key, m_image);
}

void SwatchCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    if (!paintsOnWholePixels(painter, ratio)) {
        paintFace(painter);
    } else {
        // The stored face is redrawn when the choice or the pixel size changes. A 32-point cell at
        // ratio 2 needs 64 × 64 pixels, and setting the image's ratio lets paintFace go on working
        // in points.
        if (m_faceKey != m_key || m_face.size() != size() * int(ratio)) {
            m_face = QImage(size() * int(ratio), QImage::Format_ARGB32_Premultiplied);
            m_face.setDevicePixelRatio(ratio);
            m_face.fill(Qt::transparent);
            QPainter face(&m_face);
            paintFace(face);
            m_faceKey = m_key;
        }
        painter.drawImage(QPoint(0, 0), m_face);
    }
    if (m_ringed) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = swatchRect(rect()).adjusted(-ringInset, -ringInset, ringInset, ringInset);
        painter.setPen(QPen(ringBlue, ringWidth));
        painter.setBrush(Qt::NoBrush);
        // Pulling the path in by half the pen puts the 2-point stroke between 1 and 3 points
        // outside the swatch, within the widget. The radius shrinks by the same 1, to 8, so the
        // outer edge keeps radius 9.
        painter.drawRoundedRect(ring.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2), ringRadius - ringWidth / 2,
            ringRadius - ringWidth / 2);
    }
}

void SwatchCell::paintFace(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = swatchRect(rect());
    if (!m_image.isNull()) {
        // An image brush on an antialiased path: a clip path would give stair-stepped corners.
        QBrush brush(m_image);
        // A brush starts at the painter's origin, so it is moved to the square and scaled to it: a
        // 64-pixel picture in a 26-point square is scaled by 26 / 64, about 0.41. Without this the
        // picture would tile from the widget's corner.
        brush.setTransform(QTransform::fromTranslate(square.x(), square.y()).scale(square.width() / m_image.width(),
            square.height() / m_image.height()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRoundedRect(square, swatchRadius, swatchRadius);
    }
    drawHairline(painter, square);
}

MoreBackgroundsCell::MoreBackgroundsCell(QWidget* parent)
    : QAbstractButton(parent)
{
    const QString name = QStringLiteral("More backgrounds");
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MoreBackgroundsCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = swatchRect(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(square, swatchRadius, swatchRadius);
    drawHairline(painter, square);
    // The symbol follows the square's size up to 16 points: a 26-point square gives 14.3.
    const double symbol = std::min(16.0, square.width() * 0.55);
    SymbolIcons::paint(painter, QRectF(square.center().x() - symbol / 2, square.center().y() - symbol / 2, symbol, symbol),
        QStringLiteral("ellipsis"), InspectorLook::secondaryColor());
}

}
