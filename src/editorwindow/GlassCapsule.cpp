#include "editorwindow/GlassCapsule.h"

#include "controls/SoftShadow.h"
#include "platform/PainterRatio.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pixoranda::GlassCapsule {

namespace {

const SoftShadow::Style shadow { QColor(0, 0, 0, 15), 7, QPointF(0, 4) }; // black at 6 %

// The capsule of a size with its shadow, drawn at a pixel ratio into the shadow's margins around it.
QImage drawnCapsule(QSizeF size, double ratio)
{
    const QMargins margins = shadowMargins();
    const QSizeF whole(size.width() + margins.left() + margins.right(), size.height() + margins.top() + margins.bottom());
    QImage image((whole * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(QPointF(margins.left(), margins.top()), size);
    const double radius = std::min(size.width(), size.height()) / 2;
    SoftShadow::paint(painter, capsule, radius, shadow);
    QPainterPath outline;
    outline.addRoundedRect(capsule, radius, radius);
    // Without a compositor nothing behind the window shows through: the material is a nearly
    // opaque light fill over whatever the window itself drew below.
    painter.fillPath(outline, QColor(250, 250, 252, 235));
    // The hairline lies inside the edge.
    painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(capsule.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    return image;
}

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
    // Antialiased fills of this size cost a fifth of a millisecond each at ratio 2, and a header
    // shows several capsules: each is drawn once per size and kept.
    const double ratio = painterDevicePixelRatio(painter);
    const QString key = QStringLiteral("%1x%2@%3").arg(capsule.width()).arg(capsule.height()).arg(ratio);
    static QHash<QString, QImage> cache; // GUI thread only
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() > 64)
            cache.clear();
        found = cache.insert(key, drawnCapsule(capsule.size(), ratio));
    }
    const QMargins margins = shadowMargins();
    painter.drawImage(capsule.topLeft() - QPointF(margins.left(), margins.top()), *found);
}

}
