#include "editorwindow/CalloutTextEditor.h"

#include "editor/EditorModel.h"
#include "model/QtConversions.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

namespace pixoranda {

namespace {

constexpr Qt::KeyboardModifiers lineBreakModifiers = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

// The document's text with every paragraph and line separator as "\n"; unlike `toPlainText`
// it keeps non-breaking spaces as typed.
QString fieldText(const QTextDocument& document)
{
    QString text = document.toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return text;
}

bool sameLayoutOption(const QTextOption& a, const QTextOption& b)
{
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode() && a.useDesignMetrics() == b.useDesignMetrics();
}

}

CalloutTextEditor::CalloutTextEditor(const Inputs& inputs, QWidget* parent)
    : QTextEdit(parent)
    , m_inputs(inputs)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Text"));
    // The host frames the field around the text it measured, and lines may run wider than the frame
    // until it has: the view never scrolls, or a keystroke would shift the words it already shows.
    for (QScrollBar* bar : { horizontalScrollBar(), verticalScrollBar() })
        connect(bar, &QScrollBar::valueChanged, this, [bar](int value) {
            if (value != 0)
                bar->setValue(0);
        });
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit textEdited(fieldText(*document()));
    });

    m_settingText = true;
    setPlainText(inputs.text);
    m_settingText = false;
    applyStyle();
    QTimer::singleShot(0, this, &CalloutTextEditor::focusField);
}

void CalloutTextEditor::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    if (fieldText(*document()) != inputs.text) {
        m_settingText = true;
        setPlainText(inputs.text);
        m_settingText = false;
        moveCursor(QTextCursor::End);
    }
    applyStyle();
}

double CalloutTextEditor::containerWidth(const Inputs& inputs)
{
    if (inputs.style.alignment == TextStyle::Alignment::left || inputs.layoutWidth <= 0)
        return inputs.wrapWidth;
    return std::min(inputs.wrapWidth, inputs.layoutWidth);
}

QFont CalloutTextEditor::fieldFont(const Inputs& inputs) const
{
    // The style's font is made for a device where a point is a pixel; this widget's screen has its
    // own resolution, so the size is converted to keep size × zoom pixels (a third larger in points
    // at 96 dpi). Pixel sizes would be whole numbers only.
    QFont font = inputs.style.attributes(inputs.color, inputs.zoom).font;
    font.setPointSizeF(inputs.style.size * inputs.zoom * 72.0 / logicalDpiY());
    // Nothing comes from the font around the field: the text helper lays out this exact font.
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

void CalloutTextEditor::applyStyle()
{
    // Each of these lays the whole document out again in Qt, even for an equal value: only changes
    // are applied, since this runs after every keystroke.
    const QFont font = fieldFont(m_inputs);
    if (this->font() != font)
        setFont(font); // the document's default font follows the widget's
    if (document()->defaultFont() != font)
        document()->setDefaultFont(font);

    QTextOption option = document()->defaultTextOption();
    const QTextOption current = option;
    option.setAlignment(qtAlignment(m_inputs.style.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    if (!sameLayoutOption(option, current))
        document()->setDefaultTextOption(option);

    const QColor color = toQt(m_inputs.color);
    if (palette().color(QPalette::Text) != color || palette().color(QPalette::Base) != Qt::transparent) {
        QPalette colors = palette();
        colors.setColor(QPalette::Text, color);
        colors.setColor(QPalette::Base, Qt::transparent);
        setPalette(colors);
    }
    applyTextWidth();
}

void CalloutTextEditor::applyTextWidth()
{
    const double width = containerWidth(m_inputs);
    // Qt's own relayouts (on a resize) use this whole-pixel width; the exact one is set after them.
    const int wholeWidth = std::max(1, int(std::ceil(width)));
    if (lineWrapColumnOrWidth() != wholeWidth)
        setLineWrapColumnOrWidth(wholeWidth);
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
}

void CalloutTextEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    applyTextWidth();
}

void CalloutTextEditor::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        emit finishRequested();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        if (event->modifiers() & lineBreakModifiers) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        emit finishRequested();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void CalloutTextEditor::focusField()
{
    setFocus(Qt::OtherFocusReason);
    moveCursor(QTextCursor::End);
}

void connectToDraft(CalloutTextEditor& field, EditorModel& model)
{
    const QPointer<EditorModel> target(&model);
    QObject::connect(&field, &CalloutTextEditor::textEdited, &field, [target](const QString& text) {
        if (!target || !target->textDraft())
            return;
        std::optional<TextDraft> draft = target->textDraft();
        draft->text = text;
        target->setTextDraft(std::move(draft));
    });
    QObject::connect(&field, &CalloutTextEditor::finishRequested, &field, [target] {
        if (target)
            target->commitTextDraft(true);
    });
}

}
