#pragma once
#include "model/Geometry.h"

#include <QImage>
#include <QSet>
#include <QUuid>
#include <optional>

namespace pixoranda {

// The bitmap of marks being dragged, drawn over the canvas at `frame` (unit coordinates of the
// sprite's space) so that a drag step moves a small picture instead of rendering the document.
// `image` is in pixels; it is shown at the frame's size in points.
struct DragSprite {
    QImage image;
    Rect frame;
};

// What a drag of shot marks draws on: the shot rendered without the marks that move (`liveIDs`),
// its pixels per point, and the pixellated shot the moving redactions show.
struct DragPreview {
    QImage base;
    double scale = 1;
    std::optional<QImage> pixelated;
    QSet<QUuid> liveIDs;
};

}
