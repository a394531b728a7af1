/*
 * Draws one device choice as a tile and keeps no choice of its own. Clicking leaves the checked
 * state alone; showState is what moves it, together with the fit flag. paintEvent then reads both
 * to pick border, fill, text colour and opacity, so the tile follows whatever its owner last
 * passed in.
 */
#include "inspector/DeviceChip.h"

#include "controls/InspectorLook.h"
#include "model/DeviceFrameNotices.h"
#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

namespace {

const QColor blue = QColor(0, 122, 255);
const QColor primary = QColor(0, 0, 0, 217);
constexpr double cornerRadius = 8;
constexpr int symbolSide = 18;
constexpr int nameSize = 12;
constexpr int faceSpacing = 5;

}

DeviceChip::DeviceChip(DeviceFrame::Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(name(kind));
    setToolTip(name(kind));
    // paintEvent measures and draws the name with the widget's font, so setting it here fixes
    // both.
    setFont(InspectorLook::font(nameSize));
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A value outside the enum falls past the switch and gives an empty string; symbol does the same.
QString DeviceChip::name(DeviceFrame::Kind kind)
{
    switch (kind) {
    case DeviceFrame::Kind::laptop:
        return QStringLiteral("MacBook");
    case DeviceFrame::Kind::phone:
        return QStringLiteral("iPhone");
    case DeviceFrame::Kind::tablet:
        return QStringLiteral("iPad");
    }
    return {};
}

QString DeviceChip::symbol(DeviceFrame::Kind kind)
{
    switch (kind) {
    case DeviceFrame::Kind::laptop:
        return QStringLiteral("laptopcomputer");
    case DeviceFrame::Kind::phone:
        return QStringLiteral("iphone");
    case DeviceFrame::Kind::tablet:
        return QStringLiteral("ipad");
    }
    return {};
}

// The checked state and the fit are compared separately. setChecked repaints the tile itself, so
// the early return loses nothing when the fit stays the same. m_fits starts true, matching the
// constructor's tooltip, and a mismatch swaps that tooltip for the sentence explaining it until
// the device fits again.
void DeviceChip::showState(bool selected, bool fits)
{
    if (isChecked() != selected)
        setChecked(selected);
    if (m_fits == fits)
        return;
    m_fits = fits;
    const QString message = fits ? QString() : QString::fromUtf8(deviceMismatchSentence(m_kind));
    setToolTip(fits ? name(m_kind) : message);
    setAccessibleDescription(message);
    update();
}

void DeviceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const bool selected = isChecked();
    const double border = selected ? 2 : 0.5;
    // A stroke is centred on its path, so the tile is inset by half the border to stay inside the
    // widget. With the 2 px border the inset is 1 and the radius 8 - 1 = 7, which puts the
    // stroke's outer edge back at radius 8; the 0.5 px border gives 7.75 and the same outer edge.
    const QRectF tile = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(selected ? blue : QColor(0, 0, 0, 38), border));
    painter.setBrush(selected ? QColor(0, 122, 255, 20) : QColor(Qt::white));
    painter.drawRoundedRect(tile, cornerRadius - border / 2, cornerRadius - border / 2);

    const QColor foreground = selected ? blue : primary;
    const QFontMetrics metrics(font());
    // Symbol, gap and name are centred as one block: with a 15 px text height it is 18 + 5 + 15 =
    // 38, so a 58 px tile starts the symbol at 10 and the name at 33.
    const int faceHeight = symbolSide + faceSpacing + metrics.height();
    const double top = (height() - faceHeight) / 2.0;
    SymbolIcons::paint(painter, QRectF((width() - symbolSide) / 2.0, top, symbolSide, symbolSide), symbol(m_kind), foreground);
    painter.setPen(foreground);
    painter.drawText(QRectF(0, top + symbolSide + faceSpacing, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, name(m_kind));
}

}
