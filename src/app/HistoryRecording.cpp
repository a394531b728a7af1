#include "app/HistoryRecording.h"

#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"

#include <QPointer>
#include <QTimer>

namespace pixoranda {

namespace {

constexpr std::chrono::seconds latestRecording { 1 };

// A capture waiting for its editor's first frame. A child of the editor's controller, so that it
// goes, and records, with the editor.
class PendingRecording final : public QObject {
public:
    PendingRecording(ScreenshotHistoryController& history, Capture capture, EditorWindowController& editor)
        : QObject(&editor)
        , m_history(&history)
        , m_capture(std::move(capture))
    {
        connect(&editor, &EditorWindowController::firstFramePainted, this, &PendingRecording::recordNow);
        QTimer::singleShot(latestRecording, this, &PendingRecording::recordNow);
    }
    ~PendingRecording() override { record(); }

private:
    void record()
    {
        if (m_recorded)
            return;
        m_recorded = true;
        if (m_history)
            m_history->recordCapture(m_capture);
        m_capture = {};
    }
    void recordNow()
    {
        record();
        deleteLater();
    }

    QPointer<ScreenshotHistoryController> m_history;
    Capture m_capture;
    bool m_recorded = false;
};

}

void recordCaptureAfterFirstFrame(ScreenshotHistoryController& history, Capture capture, EditorWindowController* editor)
{
    if (!editor || editor->hasPaintedFirstFrame()) {
        history.recordCapture(capture);
        return;
    }
    new PendingRecording(history, std::move(capture), *editor);
}

}
