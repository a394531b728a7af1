/*
 * Stores what the canvas draws during a drag and emits changed after each store, so listeners read
 * the new value. Setters emit even for an equal value; bumpTick requests a redraw through its
 * counter.
 */
#include "editor/LiveCanvasState.h"

namespace pixoranda {

void LiveCanvasState::bumpTick()
{
    ++m_tick;
    emit changed();
}

void LiveCanvasState::setSprite(std::optional<DragSprite> sprite)
{
    m_sprite = std::move(sprite);
    emit changed();
}

void LiveCanvasState::setCanvasSprite(std::optional<DragSprite> sprite)
{
    m_canvasSprite = std::move(sprite);
    emit changed();
}

void LiveCanvasState::setCanvasSpriteMultiplies(bool multiplies)
{
    m_canvasSpriteMultiplies = multiplies;
    emit changed();
}

void LiveCanvasState::setRendered(std::optional<QImage> rendered)
{
    m_rendered = std::move(rendered);
    emit changed();
}

}
