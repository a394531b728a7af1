#include "editorwindow/GlassCapsule.h"

#include "editorwindow/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace pixoranda::GlassCapsule {

namespace {

const SoftShadow::Style shadow { QColor(0, 0, 0, 15), 7, QPointF(0, 4) }; // black at 6 %

}

QMargins shadowMargins()
{
    const int reach = SoftShadow::reach(shadow);
    return QMargins(reach, reach - 4, reach, reach);
}

void paint(QPainter& painter, const QRectF& capsule)
{
    if (capsule.isEmpty())
        return;
    const double radius = std::min(capsule.width(), capsule.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    SoftShadow::paint(painter, capsule, radius, shadow);
    QPainterPath outline;
    outline.addRoundedRect(capsule, radius, radius);
    // Without a compositor nothing behind the window shows through: the material is a nearly
    // opaque light fill over whatever the window itself drew below.
    painter.fillPath(outline, QColor(250, 250, 252, 235));
    // The hairline lies inside the edge.
    const QRectF inner = capsule.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, radius - 0.25, radius - 0.25);
    painter.restore();
}

}
