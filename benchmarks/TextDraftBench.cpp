// Typing into the in-place text field: each key goes through the field, the draft in the model and
// the canvas, which measures the draft's frame again and restyles the field in it.
#include "EditorBenchDesktop.h"
#include "editor/EditorModel.h"
#include "editorwindow/CalloutTextEditor.h"
#include "editorwindow/ScreenshotCanvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

void send(QWidget& widget, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
}

// One character typed at the end of a 200-character draft at zoom 1, to the end of the field's
// restyle in its newly measured frame (the canvas's repaint comes later, from the event loop);
// the character is taken back outside the timing.
void BM_TextDraftKeystroke(benchmark::State& state)
{
    bench::BenchDesktop desktop;
    FrameStyle style;
    style.backgroundOn = false;
    EditorModel model(bench::filledCapture({ 2560, 1600 }, QColor(200, 210, 220)), style, desktop.platform());
    QString words;
    while (words.size() < 200)
        words += QStringLiteral("Ship the release notes before Friday. ");
    words.truncate(200);
    model.setZoom(1);
    model.setTextDraft(TextDraft { .point = { 0.1, 0.2 }, .text = words });

    ScreenshotCanvas canvas(model);
    canvas.resize(1280, 800);
    canvas.show();
    QCoreApplication::processEvents();
    CalloutTextEditor* field = canvas.textField();
    if (!field) {
        state.SkipWithError("no text field");
        return;
    }
    field->moveCursor(QTextCursor::End);

    for (auto _ : state) {
        send(*field, Qt::Key_X, QStringLiteral("x"));
        benchmark::DoNotOptimize(canvas.textFrame());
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
