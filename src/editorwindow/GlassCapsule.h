#pragma once
// The capsule background the header's control groups and the zoom readout share: a light material
// in a capsule with a hairline border and a soft shadow below it. The shadow reaches past the
// capsule, so a widget that paints one keeps `shadowMargins` free around it.
#include <QMargins>
#include <QRectF>

class QPainter;

namespace pixoranda::GlassCapsule {

QMargins shadowMargins();

// Paints the capsule filling `capsule` (in the painter's coordinates) with its shadow.
void paint(QPainter& painter, const QRectF& capsule);

}
