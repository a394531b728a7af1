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

    // The click still means what it meant while nothing has been changed since but what the user
    // still has in hand (a drag moves the marks as it goes). Both are answered once the hand is
    // empty: their marks would cut a drag short, and their commit would close the text being typed.
    const std::optional<WaitingElementClick> click = std::exchange(m_waitingElementClick, std::nullopt);
    const std::vector<Annotation>& marks = m_moveStart ? *m_moveStart : m_annotations;
    if (click && click->tool == m_tool && click->marks == marks)
        whenNothingInHand([this, point = click->point, tool = click->tool] {
            // Another tool picked meanwhile has ended the draft, and the click with it.
            if (m_tool == tool)
                elementClick(MarkSpace::shot, point);
        });
    if (std::exchange(m_hidesSensitiveWhenRead, false))
        whenNothingInHand([this] { hideSensitiveInfo(); });
}

}
