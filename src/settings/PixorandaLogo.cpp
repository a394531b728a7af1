#include "settings/PixorandaLogo.h"

#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

// The pointer in design units: the rounded tip at the upper left, the two wings, the notch.
QPainterPath pointerPath()
{
    QPainterPath path;
    path.moveTo(94.85, 98.54);
    path.quadTo(92, 90, 100.46, 93.06);
    path.lineTo(177.54, 120.94);
    path.quadTo(186, 124, 177.5, 126.96);
    path.lineTo(148.5, 137.04);
    path.quadTo(140, 140, 137.04, 148.5);
    path.lineTo(126.96, 177.5);
    path.quadTo(124, 186, 121.15, 177.46);
    path.closeSubpath();
    return path;
}

// Present for assistive technology only as an invisible element, so the logo is never read out.
class HiddenLogoAccessible final : public QAccessibleWidget {
public:
    explicit HiddenLogoAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* logoAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("pixoranda::PixorandaLogo") && object && object->isWidgetType())
        return new HiddenLogoAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}

PixorandaLogo::PixorandaLogo(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(std::max(0.0, size))
{
    static const bool installed = [] {
        QAccessible::installFactory(logoAccessible);
        return true;
    }();
    (void)installed;
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize PixorandaLogo::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void PixorandaLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(QPointF(), QSizeF(width(), height()));
    paintPixorandaLogo(painter, QRectF(frame.center() - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size)));
}

void paintPixorandaLogo(QPainter& painter, const QRectF& square)
{
    const double s = square.width() / 200;
    if (s <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(s, s);
    painter.fillPath(continuousRoundedRect(QRectF(0, 0, 200, 200), 56), brandInk());
    painter.fillPath(continuousRoundedRect(QRectF(38, 36, 44, 44), 14), brandYellow());
    static const QPainterPath pointer = pointerPath();
    painter.fillPath(pointer, Qt::white);
    painter.restore();
}

}
