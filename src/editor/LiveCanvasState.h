#pragma once
#include "editor/DragSprite.h"

#include <QImage>
#include <QObject>
#include <optional>

namespace pixoranda {

// What the canvas redraws on every pointer step of a drag. The editor model reports such steps
// here instead of through its own `changed`, so only the canvas, which watches both, redraws;
// the header, the inspector and the model's own caches are left alone until the drag ends.
class LiveCanvasState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int tick() const { return m_tick; }
    void bumpTick();

    const std::optional<DragSprite>& sprite() const { return m_sprite; }
    void setSprite(std::optional<DragSprite> sprite);
    const std::optional<DragSprite>& canvasSprite() const { return m_canvasSprite; }
    void setCanvasSprite(std::optional<DragSprite> sprite);
    // The canvas sprite is blended with multiply (highlighter marks).
    bool canvasSpriteMultiplies() const { return m_canvasSpriteMultiplies; }
    void setCanvasSpriteMultiplies(bool multiplies);
    // Shown instead of the model's rendered shot while set.
    const std::optional<QImage>& rendered() const { return m_rendered; }
    void setRendered(std::optional<QImage> rendered);

signals:
    void changed();

private:
    int m_tick = 0;
    std::optional<DragSprite> m_sprite;
    std::optional<DragSprite> m_canvasSprite;
    bool m_canvasSpriteMultiplies = false;
    std::optional<QImage> m_rendered;
};

}
