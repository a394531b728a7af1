/*
 * Shows content in a card with an arrow towards its anchor, above or below it as the screen
 * allows. present() settles the side, position and arrow, and outline() turns those into the one
 * path used for both the mask and the painting. The window is a popup that deletes itself on
 * close, so an owner needs a guarded pointer and a new popover for each opening.
 */
#include "controls/Popover.h"

#include "platform/Compositor.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

constexpr int shadowMargin = 6;
constexpr int arrowHalfWidth = 9;

}

Popover::Popover(QWidget* content, QWidget& anchor)
    : QWidget(&anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_content(content)
    , m_anchor(&anchor)
{
    setAttribute(Qt::WA_WindowPropagation);
    // Without a compositor a see-through window shows black where it is clear: the popover is
    // then cut to its outline instead, without the soft shadow.
    m_translucent = Compositor::isRunning();
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void Popover::present()
{
    if (!m_anchor)
        return;
    const QRect anchor(m_anchor->mapToGlobal(QPoint()), m_anchor->size());
    // The style has to be applied before the size hints below are read, as it can change fonts and
    // spacing.
    ensurePolished();
    layout()->activate();
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    // When the anchor's centre is on no screen, a wide area around the anchor stands in.
    const QRect available = screen ? screen->availableGeometry() : QRect(anchor.topLeft() - QPoint(4000, 4000), QSize(8000, 8000));
    const QSize content = m_content->sizeHint().expandedTo(m_content->minimumSizeHint());
    const int width = content.width() + 2 * shadowMargin;
    const int height = content.height() + 2 * shadowMargin + arrowHeight;
    // Below is preferred when it fits, and is also the fallback when above does not. With a screen
    // ending at 1080 and an anchor ending at 1000, a height of 60 goes below, while 100 goes above
    // if there is room. QRect's bottom() is the last row inside, hence the + 1.
    m_pointsUp = anchor.bottom() + 1 + height <= available.bottom() + 1 || anchor.top() - height < available.top();
    const int margin = shadowMargin;
    layout()->setContentsMargins(margin, margin + (m_pointsUp ? arrowHeight : 0), margin, margin + (m_pointsUp ? 0 : arrowHeight));
    int x = anchor.center().x() - width / 2;
    // The inner max keeps the bounds in order when the popover is wider than the screen; it then
    // starts at the left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - width));
    const int y = m_pointsUp ? anchor.bottom() + 1 : anchor.top() - height;
    // Taken after the clamp, so the arrow still aims at the anchor when the card was pushed
    // sideways.
    m_arrowX = anchor.center().x() - x;
    setGeometry(x, y, width, height);
    if (!m_translucent)
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
}

QPainterPath Popover::outline() const
{
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin + (m_pointsUp ? arrowHeight : 0), -shadowMargin,
        -shadowMargin - (m_pointsUp ? 0 : arrowHeight));
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);
    const double tipY = m_pointsUp ? card.top() - arrowHeight : card.bottom() + arrowHeight;
    // The base reaches a point into the card so that the union leaves no seam.
    const double baseY = m_pointsUp ? card.top() + 1 : card.bottom() - 1;
    const double arrowX = std::clamp(double(m_arrowX), card.left() + cornerRadius + arrowHalfWidth, card.right() - cornerRadius - arrowHalfWidth);
    QPainterPath arrow;
    arrow.moveTo(arrowX - arrowHalfWidth, baseY);
    arrow.lineTo(arrowX, tipY);
    arrow.lineTo(arrowX + arrowHalfWidth, baseY);
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    if (m_translucent) {
        for (int spread = shadowMargin; spread > 0; --spread) {
            // Each stroke reaches `spread` points outside the outline, so the faint layers overlap
            // most at the edge and only the widest gets 6 points out.
            painter.setPen(QPen(QColor(0, 0, 0, 5), spread * 2));
            painter.drawPath(path);
        }
    }
    painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(path);
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Follows a hide of any kind; close() hides the window before its deferred deletion, so
    // receivers still find a live object.
    emit closed();
}

}
