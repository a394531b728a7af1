// Typing into the in-place text field: each key goes through the field, the draft in the model and
// back into the field, restyled and measured for its frame, as the canvas does after every key.
#include "EditorBenchDesktop.h"
#include "editor/EditorModel.h"
#include "editorwindow/CalloutTextEditor.h"
#include "model/TextBlock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

Capture shot2560()
{
    Capture capture;
    capture.image = QImage(2560, 1600, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(200, 210, 220));
    capture.rect = Rect(0, 0, 1280, 800);
    return capture;
}

void send(QWidget& widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
}

// One character typed at the end of a 200-character draft at zoom 1, to the end of the field's
// restyle with the new text box measured; the character is taken back outside the timing.
void BM_TextDraftKeystroke(benchmark::State& state)
{
    bench::BenchDesktop desktop;
    FrameStyle style;
    style.backgroundOn = false;
    EditorModel model(shot2560(), style, desktop.platform());
    QString words;
    while (words.size() < 200)
        words += QStringLiteral("Ship the release notes before Friday. ");
    words.truncate(200);
    model.setTextDraft(TextDraft { .point = { 0.1, 0.2 }, .text = words });

    QWidget window;
    window.resize(1280, 800);
    auto* field = new CalloutTextEditor(draftEditorInputs(model, 1), &window);
    connectToDraft(*field, model);
    QObject::connect(&model, &EditorModel::changed, field, [&] {
        if (!model.textDraft())
            return;
        const CalloutTextEditor::Inputs inputs = draftEditorInputs(model, 1);
        field->setInputs(inputs);
        const Size box = TextBlock::measure(inputs.text, inputs.style, inputs.wrapWidth);
        field->resize(int(std::ceil(box.width + 2)), int(std::ceil(box.height)));
    });
    window.show();
    QCoreApplication::processEvents();
    field->moveCursor(QTextCursor::End);

    for (auto _ : state) {
        send(*field, Qt::Key_X, QStringLiteral("x"));
        state.PauseTiming();
        if (model.textDraft()->text.size() != 201) {
            state.SkipWithError("the key did not reach the draft");
            return;
        }
        send(*field, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

}

BENCHMARK(BM_TextDraftKeystroke)->Unit(benchmark::kMillisecond);
