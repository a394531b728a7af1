// The field an open text draft is typed in: the canvas's only child, laid in the draft's frame and
// given the frame's style, colour and widths whenever the canvas follows the model.
#include "editor/EditorModel.h"
#include "editorwindow/CalloutTextEditor.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "model/QtConversions.h"

#include <cmath>

namespace pixoranda {

CalloutTextEditor* ScreenshotCanvas::textField() const { return m_field; }

void ScreenshotCanvas::syncTextField()
{
    const std::optional<TextDraft>& draft = m_model.textDraft();
    std::optional<FieldDraft> shown;
    if (draft && m_textFrame)
        shown = FieldDraft { draft->point, draft->replacing, draft->onCanvas };
    if (m_field && shown != m_fieldDraft) {
        // Deleted later: the field's own finish may be what closed its draft. Its focus goes with
        // it rather than on to the next control of the window.
        m_field->clearFocus();
        m_field->hide();
        m_field->deleteLater();
        m_field = nullptr;
    }
    m_fieldDraft = shown;
    if (!shown)
        return;

    const CanvasTextFrame& frame = *m_textFrame;
    const CalloutTextEditor::Inputs inputs { draft->text, frame.style, fromQt(frame.color), frame.zoom, frame.wrapWidth,
        frame.layoutWidth };
    if (m_field) {
        m_field->setInputs(inputs);
    } else {
        m_field = new CalloutTextEditor(inputs, this);
        connectToDraft(*m_field, m_model);
        m_field->show();
    }
    const Rect& content = frame.content;
    const QRect geometry(int(std::lround(content.minX())), int(std::lround(content.minY())), int(std::ceil(content.width())),
        int(std::ceil(content.height())));
    if (m_field->geometry() != geometry)
        m_field->setGeometry(geometry);
}

}
