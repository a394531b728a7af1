// The accessibility walk's findings, arriving after the picture.
#include "editor/EditorModel.h"

#include <utility>

namespace pixoranda {

void EditorModel::awaitCapture()
{
    m_readingElements = true;
    emit changed();
}

void EditorModel::completeCapture(const Capture& whole)
{
    m_readingElements = false;
    m_capture.elements = whole.elements;
    m_capture.elementsNote = whole.elementsNote;
    m_capture.sensitive = whole.sensitive;
    // The pointer may already rest over the picture: its element is highlighted now, not at its
    // next move.
    refreshHover();
    refreshHoveredElement(true);
    // The views that read the capture (the note above the canvas, the privacy section) follow.
    emit changed();

    // The click still means what it meant while nothing has been changed since. Both are answered
    // outside a drag, which their marks would otherwise cut short.
    const std::optional<WaitingElementClick> click = std::exchange(m_waitingElementClick, std::nullopt);
    if (click && click->tool == m_tool && click->marks == m_annotations)
        whenNotDragging([this, point = click->point] { elementClick(MarkSpace::shot, point); });
    if (std::exchange(m_hidesSensitiveWhenRead, false))
        whenNotDragging([this] { hideSensitiveInfo(); });
}

}
