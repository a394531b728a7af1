// The accessibility walk's findings, arriving after the picture.
#include "editor/EditorModel.h"

namespace pixoranda {

void EditorModel::completeCapture(const Capture& whole)
{
    m_capture.elements = whole.elements;
    m_capture.elementsNote = whole.elementsNote;
    m_capture.sensitive = whole.sensitive;
    refreshHover();
}

}
