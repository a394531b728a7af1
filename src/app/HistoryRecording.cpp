#include "app/HistoryRecording.h"

#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"

#include <QPointer>
#include <QTimer>

namespace pixoranda {

namespace {

constexpr std::chrono::seconds latestRecording { 1 };

// What the history records of a capture: its picture, where it was taken and its kind, without
// the element walk and the sensitive regions, which the editor keeps.
Capture recorded(const Capture& capture)
{
    Capture kept;
    kept.image = capture.image;
    kept.rect = capture.rect;
    kept.kind = capture.kind;
    return kept;
}

// A capture waiting for its editor's first frame. A child of the editor's controller, so that it
// goes, and records, with the editor.
class PendingRecording final : public QObject {
public:
    PendingRecording(ScreenshotHistoryController& history, const Capture& capture, EditorWindowController& editor)
        : QObject(&editor)
        , m_history(&history)
        , m_capture(recorded(capture))
    {
        connect(&editor, &EditorWindowController::firstFramePainted, this, &PendingRecording::recordNow);
        QTimer::singleShot(latestRecording, this, &PendingRecording::recordNow);
    }
    ~PendingRecording() override { record(); }

private:
    void record()
    {
        if (m_history)
            m_history->recordCapture(m_capture);
        m_history = nullptr;
        m_capture = {};
    }
    void recordNow()
    {
        record();
        deleteLater();
    }

    QPointer<ScreenshotHistoryController> m_history;
    Capture m_capture;
};

}

void recordCaptureAfterFirstFrame(ScreenshotHistoryController& history, const Capture& capture, EditorWindowController* editor)
{
    if (!editor || editor->hasPaintedFirstFrame()) {
        history.recordCapture(capture);
        return;
    }
    new PendingRecording(history, capture, *editor);
}

}
