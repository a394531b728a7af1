#include "app/AppDelegate.h"

#include "app/HistoryRecording.h"
#include "editor/EditorModel.h"
#include "editorwindow/EditorSubtitle.h"
#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/WindowActivation.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace pixoranda {

void AppDelegate::captureDisplayFromMenu() { startDelayedCapture(Capture::Kind::display); }

void AppDelegate::captureAreaFromMenu() { startDelayedCapture(Capture::Kind::area); }

// The menu has to be gone from the screen before the picture is taken. The guard is tested when
// the delay has passed: a hot-key capture started meanwhile wins.
void AppDelegate::startDelayedCapture(Capture::Kind kind)
{
    QTimer::singleShot(menuCaptureDelayMs, this, [this, kind] { beginCapture(kind); });
}

void AppDelegate::beginCapture(Capture::Kind kind)
{
    if (m_isCapturing)
        return;
    m_isCapturing = true;
    QTimer::singleShot(0, this, [this, kind] { capture(kind); });
}

void AppDelegate::capture(Capture::Kind kind)
{
    // The editor's header formats the capture's date: its formatter opens while the screen is read.
    prepareRelativeDateText();
    if (kind == Capture::Kind::area) {
        captureArea();
        return;
    }
    m_services->captureDisplayUnderPointer(whenFinished(), whenPictured());
}

ShellServices::CaptureCompletion AppDelegate::whenFinished()
{
    return [self = QPointer<AppDelegate>(this)](ShellServices::CaptureResult result) {
        if (self)
            self->captureFinished(std::move(result));
    };
}

ShellServices::FirstLookCompletion AppDelegate::whenPictured()
{
    return [self = QPointer<AppDelegate>(this)](Capture capture) {
        if (self)
            self->pictureTaken(std::move(capture));
    };
}

void AppDelegate::captureArea()
{
    if (!m_services->hasScreenRecordingAccess()) {
        captureFinished(std::unexpected(CaptureError::noScreenRecordingPermission));
        return;
    }
    const std::optional<FrontmostApplication> frontmost = m_services->frontmostApplication();
    const bool frontmostIsOther = frontmost && frontmost->pid != m_services->ownPID();
    const std::optional<std::int32_t> frontmostPID = frontmostIsOther ? frontmost->pid : std::nullopt;

    const QPointer<AppDelegate> self(this);
    m_services->selectArea([self, frontmost, frontmostIsOther, frontmostPID](std::optional<AreaSelection> selection) {
        if (!self)
            return;
        if (!selection) {
            // Give the focus back to where the user was, unless an editor of ours is there to take it.
            if (self->m_editors.empty() && frontmostIsOther)
                self->m_services->activate(*frontmost);
            self->endCapture();
            return;
        }
        self->m_services->captureArea(
            selection->rect, frontmostPID, selection->pixels, self->whenFinished(), self->whenPictured());
    });
}

// The editor shows the picture while the accessibility walk goes on; its findings follow.
void AppDelegate::pictureTaken(Capture capture)
{
    openEditor(std::move(capture));
    m_pictureShown = true;
    m_earlyEditor = m_editors.back();
    m_earlyEditor->model().awaitCapture();
}

void AppDelegate::captureFinished(ShellServices::CaptureResult result)
{
    if (result && m_pictureShown) {
        // The editor may have been closed meanwhile; the capture still goes into the history.
        if (m_earlyEditor)
            m_earlyEditor->model().completeCapture(*result);
        if (m_history)
            recordCaptureAfterFirstFrame(*m_history, *result, m_earlyEditor);
    } else if (result) {
        openEditor(std::move(*result));
        if (m_history)
            recordCaptureAfterFirstFrame(*m_history, m_editors.back()->model().capture(), m_editors.back());
    } else if (result.error() == CaptureError::noScreenRecordingPermission) {
        showSettings();
    } else if (result.error() == CaptureError::quitting) {
        // The user asked to quit meanwhile: no beep, no window.
    } else {
        m_services->beep();
        m_services->showAlert(QStringLiteral("Couldn't take the screenshot"), errorDescription(result.error()));
    }
    endCapture();
}

void AppDelegate::endCapture()
{
    m_isCapturing = false;
    m_pictureShown = false;
    m_earlyEditor = nullptr;
    emit captureEnded();
}

void AppDelegate::openEditor(Capture capture)
{
    auto* controller = new EditorWindowController(std::move(capture));
    const QPointer<AppDelegate> self(this);
    controller->onClose = [self](EditorWindowController* closed) { if (self) self->editorClosed(closed); };
    m_editors.push_back(controller);
    controller->showWindow();
    if (QWidget* window = controller->window())
        bringToFront(window);
    controller->layoutTrafficLights();
}

void AppDelegate::editorClosed(EditorWindowController* controller)
{
    const auto removed = std::remove(m_editors.begin(), m_editors.end(), controller);
    if (removed == m_editors.end())
        return;
    m_editors.erase(removed, m_editors.end());
    // The window is still inside its close event.
    controller->deleteLater();
}

void AppDelegate::onboardingFinished(bool tookShot)
{
    m_onboarding.reset();
    if (tookShot)
        startDelayedCapture(Capture::Kind::area);
}

void AppDelegate::onboardingClosed()
{
    // Held on to, a closed window would keep updates from installing and its timer ticking for
    // the rest of the run. The next showing builds a new one at the step asked for.
    m_onboarding.reset();
}

}
