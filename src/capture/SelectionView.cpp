#include "capture/SelectionView.h"

#include "model/QtConversions.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

QColor grey(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QPixmap drawSelectionCursor()
{
    QPixmap pixmap(33, 33);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(grey(0.45, 0.6), 1.5));
    painter.setBrush(grey(0.85, 0.55));
    painter.drawEllipse(QRectF(9.5, 9.5, 14, 14));
    const QLineF lines[] = { { 16.5, 1, 16.5, 14.5 }, { 16.5, 18.5, 16.5, 32 }, { 1, 16.5, 14.5, 16.5 },
        { 18.5, 16.5, 32, 16.5 } };
    painter.setPen(QPen(grey(1, 0.9), 3.5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines, 4);
    painter.setPen(QPen(grey(0.25, 1), 1.5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines, 4);
    return pixmap;
}

QFont labelFont()
{
    // Qt 6.4 cannot switch on tabular figures; the UI font's digits are close enough.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

}

SelectionView::SelectionView(QScreen* screen, QImage frozen)
    : m_frozen(std::move(frozen))
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool);
    if (m_frozen.isNull())
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(selectionCursor());
    create();
    windowHandle()->setScreen(screen);
    setGeometry(screen->geometry());
}

const QCursor& SelectionView::selectionCursor()
{
    static const QCursor cursor(drawSelectionCursor(), 16, 16);
    return cursor;
}

void SelectionView::setPointer(std::optional<Point> pointer)
{
    m_pointer = pointer;
    update();
}

Point SelectionView::clampedPoint(QPointF local) const
{
    return { std::clamp(local.x(), 0.0, double(width())), std::clamp(local.y(), 0.0, double(height())) };
}

void SelectionView::pointerMoved(QPointF local)
{
    const Point point = fromQt(local);
    setPointer(Rect(0, 0, width(), height()).contains(point) ? std::optional(point) : std::nullopt);
}

void SelectionView::pointerLeft()
{
    setPointer(std::nullopt);
}

void SelectionView::pressed(QPointF local)
{
    m_start = m_current = clampedPoint(local);
    update();
}

void SelectionView::dragged(QPointF local)
{
    if (!m_start)
        return;
    m_current = clampedPoint(local);
    update();
}

void SelectionView::released(QPointF local)
{
    if (!m_start)
        return;
    m_current = clampedPoint(local);
    const Rect selected = Rect::fromPoints(*m_start, *m_current).integral();
    if (onFinish)
        onFinish(selected.width() >= 4 && selected.height() >= 4 ? std::optional(selected) : std::nullopt);
}

void SelectionView::cancelled()
{
    if (onFinish)
        onFinish(std::nullopt);
}

void SelectionView::showScreenBeneath(std::optional<QPoint> marker)
{
    m_showsScreenBeneath = true;
    m_marker = marker;
    repaint();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (onMouseEvent)
        onMouseEvent(event);
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (onMouseEvent)
        onMouseEvent(event);
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (onMouseEvent)
        onMouseEvent(event);
}

void SelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    if (m_showsScreenBeneath) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        if (m_marker)
            painter.fillRect(QRect(*m_marker, QSize(1, 1)), Qt::white);
        return;
    }
    if (!m_frozen.isNull())
        painter.drawImage(bounds, m_frozen);
    painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, 0.35f));

    if (m_start && m_current) {
        const QRectF selection = toQt(Rect::fromPoints(*m_start, *m_current));
        if (selection.width() <= 0 || selection.height() <= 0)
            return;
        if (m_frozen.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(selection, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            const double ratio = m_frozen.devicePixelRatio();
            painter.drawImage(selection, m_frozen,
                QRectF(selection.topLeft() * ratio, selection.size() * ratio));
        }
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection.adjusted(0.5, 0.5, -0.5, -0.5));
        const QString size = QStringLiteral("%1 × %2").arg(std::lround(selection.width())).arg(std::lround(selection.height()));
        drawLabel(painter, size, fromQt(selection), 6);
        return;
    }
    if (!m_start && m_pointer) {
        const QString position = QStringLiteral("%1, %2").arg(int(std::trunc(m_pointer->x))).arg(int(std::trunc(m_pointer->y)));
        drawLabel(painter, position, Rect(*m_pointer, {}), 14);
    }
}

// Below and to the right of the anchor; moved to its inner side where it would leave the screen.
void SelectionView::drawLabel(QPainter& painter, const QString& text, const Rect& anchor, double gap) const
{
    painter.save();
    painter.setFont(labelFont());
    const QSizeF textSize = QFontMetricsF(painter.font()).size(Qt::TextSingleLine, text);
    const QSizeF box(textSize.width() + 12, textSize.height() + 6);
    double x = anchor.maxX() + gap;
    double y = anchor.maxY() + gap;
    if (x + box.width() > width())
        x = anchor.maxX() - box.width() - gap;
    if (y + box.height() > height())
        y = anchor.maxY() - box.height() - gap;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.75f));
    painter.drawRoundedRect(QRectF(QPointF(x, y), box), 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x + 6, y + 3, textSize.width(), textSize.height()), Qt::TextSingleLine, text);
    painter.restore();
}

}
