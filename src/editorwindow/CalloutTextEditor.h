#pragma once
#include "model/Color.h"
#include "model/TextStyle.h"

#include <QTextEdit>

namespace pixoranda {

class EditorModel;

// The field in which a text mark is typed where it will appear, in its own font, size, colour and
// alignment, scaled with the canvas. It knows nothing of the editor model: it shows the values its
// host gives it, reports every edit of its text (`textEdited`) and asks to end editing
// (`finishRequested`) on a plain Return or Escape; Return with Shift, Alt or Ctrl breaks the line.
// The host sizes and places it; the field never sizes itself. A finish usually ends the draft the
// field shows: the host then removes the field with `deleteLater`, never inside the signal.
//
// It must break lines exactly where the finished mark will, so it lays text out as the text helper
// (TextBlock) does: design metrics, unhinted fonts, breaks at word boundaries or anywhere, and a
// line width that is not rounded to whole pixels. Styling goes to the document's defaults (font
// with its underline and strike-out, the palette's text colour, which the caret takes, and the
// default alignment), never to ranges of characters: the field is restyled after every key, and
// Qt would record each range format as a step of the field's own undo.
class CalloutTextEditor final : public QTextEdit {
    Q_OBJECT
public:
    struct Inputs {
        QString text;
        TextStyle style {};
        Color color {};          // of the text and the caret
        double zoom = 1;         // fonts are built at style size × zoom
        double wrapWidth = 0;    // widest line, in view points
        double layoutWidth = 0;  // the measured text box in view points; 0 or less when unmeasured
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // Takes the keyboard one event-loop turn later (once it is in its window), caret at the end.
    explicit CalloutTextEditor(const Inputs& inputs, QWidget* parent = nullptr);

    // The host's new values: the text when it differs from the field's, then the style, always.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The width lines break at: the wrap width for left-aligned or unmeasured text, else the smaller
    // of the wrap width and the measured box, so centred and right-aligned text aligns inside it.
    static double containerWidth(const Inputs& inputs);
    // The font of the document: the style's at size × zoom pixels on this widget's screen.
    QFont fieldFont(const Inputs& inputs) const;

signals:
    void textEdited(const QString& text);
    void finishRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyStyle();
    void applyTextWidth();
    void focusField();

    Inputs m_inputs;
    bool m_settingText = false;
};

// Ties a field to the model's open draft: each edit writes the draft's text (nothing once no draft
// is open), and a finish commits the draft and selects the text mark.
void connectToDraft(CalloutTextEditor& field, EditorModel& model);

}
