// The accessibility walk's findings, arriving after the picture.
#include "editor/EditorModel.h"

namespace pixoranda {

void EditorModel::completeCapture(const Capture& whole)
{
    m_capture.elements = whole.elements;
    m_capture.elementsNote = whole.elementsNote;
    m_capture.sensitive = whole.sensitive;
    // The pointer may already rest over the picture: its element is highlighted now, not at its
    // next move.
    refreshHover();
    refreshHoveredElement(true);
    // The views that read the capture (the note above the canvas, the privacy section) follow.
    emit changed();
}

}
