/*
 * Paints a two-state switch over QAbstractButton, which supplies the checked state, the toggling
 * and the signals. Nothing is animated: each paint puts the knob at one end or the other.
 */
#include "controls/ToggleSwitch.h"

#include "controls/InspectorLook.h"

#include <QPainter>

namespace pixoranda {

ToggleSwitch::ToggleSwitch(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    QColor fill = isChecked() ? InspectorLook::accentColor() : QColor(0, 0, 0, 36);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5f);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 3;
    // At 26 by 15 the track spans 0.5 to 25.5 and is 14 high, so the knob is 11 wide. It starts at
    // 2 when off and at 25.5 - 1.5 - 11 = 13 when on.
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(QColor(0, 0, 0, 30));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

}
