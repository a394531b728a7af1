/*
 * Draws a button from the virtual look(), asked afresh for each measurement and each paint. The
 * constructor cannot call look(), so a button has no fixed size or shadow until refreshLook runs,
 * which setSpinner and font or style changes also trigger. refreshLook turns the look into size
 * limits and passes the shadow on, while paintEvent layers fill, border, focus ring, spinner and
 * label. A timer advances the spinner's step and asks for a repaint.
 */
#include "settings/PaintedButton.h"

#include "settings/BrandColors.h"
#include "settings/ShadowCaster.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

// Sets both the spacing of the spokes and the timer: 1000 / 12 is 83 ms in whole numbers, so a
// turn takes nominally 996 ms.
constexpr int spinnerSpokes = 12;

}

PaintedButton::PaintedButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    // The outline is given as a callback, so it is worked out from the button's size at the time
    // of the call.
    m_shadowCaster = new ShadowCaster(this, [this] { return shape(); });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    // Twelve spokes, one step each tick: a full turn a second, as the desktop's spinners turn.
    m_spinFrames.setInterval(1000 / spinnerSpokes);
    connect(&m_spinFrames, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % spinnerSpokes;
        update();
    });
}

void PaintedButton::setSpinner(double diameter, double spacing)
{
    m_spinnerDiameter = diameter;
    m_spinnerSpacing = spacing;
    updateSpinFrames();
    refreshLook();
}

void PaintedButton::updateSpinFrames()
{
    // Qt changes the visibility flag before it sends show and hide events, so isVisible() already
    // gives the new state here.
    if (hasSpinner() && isVisible())
        m_spinFrames.start();
    else
        m_spinFrames.stop();
}

void PaintedButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    updateSpinFrames();
}

void PaintedButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    updateSpinFrames();
}

void PaintedButton::paintSpinner(QPainter& painter, const QRectF& box, const QColor& color) const
{
    painter.save();
    painter.translate(box.center());
    const double outer = box.width() / 2, inner = outer * 0.45;
    QPen pen(color, std::max(1.0, box.width() / 9), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < spinnerSpokes; ++spoke) {
        // The spoke at the step is the brightest; the ones behind it fade.
        const int behind = (m_spinStep - spoke + spinnerSpokes) % spinnerSpokes;
        // At step 2, spoke 5 is (2 − 5 + 12) % 12 = 9 behind and keeps about 39% of the colour's
        // alpha; the last, 11 behind, keeps a quarter.
        QColor shade = color;
        shade.setAlphaF(color.alphaF() * (1.0 - 0.75 * behind / (spinnerSpokes - 1)));
        pen.setColor(shade);
        painter.setPen(pen);
        // Taking off a quarter turn puts spoke 0 at the top; with y growing downwards, higher
        // spokes follow clockwise.
        const double angle = 2 * M_PI * spoke / spinnerSpokes - M_PI / 2;
        painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner), QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
    painter.restore();
}

void PaintedButton::refreshLook()
{
    const Look current = look();
    setFixedHeight(int(std::lround(current.height)));
    if (current.fullWidth) {
        // Both limits are reset because an earlier setFixedWidth would otherwise still hold the
        // button at its old width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(sizeHint().width());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_shadowCaster->setShadow(current.shadow);
    updateGeometry();
    update();
}

QSize PaintedButton::sizeHint() const
{
    const Look current = look();
    double content = QFontMetricsF(current.font).horizontalAdvance(text());
    if (hasSpinner())
        content += m_spinnerDiameter + m_spinnerSpacing;
    // Rounding up keeps the label from being cut: 61.3 of text, a 14-point spinner, 6 of spacing
    // and paddings of 16 make 113.3, so the hint is 114.
    return { int(std::ceil(content + 2 * current.padding)), int(std::lround(current.height)) };
}

QPainterPath PaintedButton::shape() const
{
    return continuousRoundedRect(QRectF(rect()), look().cornerRadius);
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    const Look current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(continuousRoundedRect(frame, current.cornerRadius), current.fill);
    strokeInside(painter, frame, current.cornerRadius, current.borderColor, current.borderWidth);
    // The ring lies inside the frame, over any border, since a widget cannot paint beyond its own
    // rectangle.
    if (m_keyboardFocus)
        strokeInside(painter, frame, current.cornerRadius, withOpacity(brandBlue(), 0.7), 2);
    painter.setFont(current.font);
    painter.setPen(current.textColor);
    QRectF label = frame.adjusted(current.padding, 0, -current.padding, 0);
    if (hasSpinner()) {
        // The spinner and the label are centred as one row.
        const double textWidth = QFontMetricsF(current.font).horizontalAdvance(text());
        const double row = m_spinnerDiameter + m_spinnerSpacing + textWidth;
        // In a button 200 wide, a 14-point spinner, 6 of spacing and 60 of text make a row of 80,
        // so the spinner starts at 60 and the label at 80.
        const double left = frame.center().x() - row / 2;
        paintSpinner(painter, QRectF(left, frame.center().y() - m_spinnerDiameter / 2, m_spinnerDiameter, m_spinnerDiameter),
            current.textColor);
        label = QRectF(left + m_spinnerDiameter + m_spinnerSpacing, frame.top(), textWidth + 1, frame.height());
        painter.setPen(current.textColor);
    }
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PaintedButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Shift+Tab bring up the ring; focus from a click or from the window becoming
    // active does not.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PaintedButton::changeEvent(QEvent* event)
{
    // The fixed width came from the font's metrics, so it has to be measured again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshLook();
    QAbstractButton::changeEvent(event);
}

}
