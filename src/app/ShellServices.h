#pragma once
#include "capture/AreaSelector.h"
#include "capture/CaptureError.h"
#include "model/Capture.h"
#include "model/Geometry.h"
#include "onboarding/OnboardingStep.h"
#include "onboarding/OnboardingView.h"
#include "platform/DesktopDialogs.h"
#include "platform/FrontmostApplication.h"
#include "platform/HotKeys.h"
#include "settings/AIAgentPeers.h"

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pixoranda {

class Preferences;
class ScreenshotHistoryController;
class SerialQueue;

// Everything the application delegate asks of the system and of the other subsystems, in one
// place: the real ones by default, so that tests can replace single calls with fakes (a capture
// that answers when the test says so, an open dialog that returns chosen files, a beep that is
// counted) and check the order of the launch.
class ShellServices {
public:
    using CaptureResult = std::expected<Capture, CaptureError>;
    using CaptureCompletion = std::function<void(CaptureResult)>;

    ShellServices();
    virtual ~ShellServices();

    // Launch.
    virtual void registerHotKeys(HotKeys& hotKeys, const std::vector<HotKeys::Shortcut>& shortcuts);
    virtual std::unique_ptr<ScreenshotHistoryController> makeHistory(HotKeys& hotKeys);
    // Hands `decided` the welcome tour's step, or none; maybe once the accessibility bus answered.
    virtual void initialOnboardingStep(std::function<void(std::optional<OnboardingStep>)> decided);
    virtual void startBridge();
    virtual void startUpdates(std::function<bool()> isSafeToRestart);
    // What the settings and onboarding windows ask of the agent server: its extension builder
    // (writing into the cache folder) and its self-test.
    virtual AIAgentPeers aiAgentPeers();
    // What the onboarding window asks of the system: the desktop's permission probe and actions,
    // the agent server's installer and its lookup of the assistant.
    virtual OnboardingView::Peers onboardingPeers();
    // Deletes picture-layer files older than a week, on a worker thread.
    virtual void pruneImageLayers();

    // Quit (see quitInOrder), each returning when it is done.
    virtual void stopBridge();
    // No more background work: captures not yet at the screen give up, walks are cut short.
    virtual void stopBackgroundWork();
    // Returns when the background work has ended: the pools' tasks (captures, walks, picture
    // loaders, clipboard renders), the picture reading and the agent sessions' compaction.
    virtual void endBackgroundWork();
    // The agent sessions' compaction, whose store outlives the application object: part of the above.
    virtual void stopSessionCompaction();
    // No more update checks, and no install or restart from now on.
    virtual void stopUpdates();
    // Once the editors are closed: waits for their last clipboard renders and writes what they
    // made, so that the clipboard holds it when the application hands it to a clipboard manager.
    virtual void finishLastClipboardRender();
    // Returns when the agent's call log has been written.
    virtual void flushAgentCallLog();

    // Capture. Completions are called once, on the GUI thread; `onPicture` first, as soon as the
    // picture is taken, with all of the capture but what the accessibility walk finds (see
    // CaptureService); a fake may leave it out.
    using FirstLookCompletion = std::function<void(Capture)>;
    virtual void captureDisplayUnderPointer(CaptureCompletion completion, FirstLookCompletion onPicture);
    virtual void captureArea(Rect rect, std::optional<std::int32_t> frontmostPID, QImage frozenPixels,
        CaptureCompletion completion, FirstLookCompletion onPicture);
    virtual void selectArea(AreaSelector::Completion completion);
    // Readies what the first capture would otherwise set up itself (see CaptureService::prepare).
    virtual void prepareCapture();
    virtual bool hasScreenRecordingAccess();
    virtual std::optional<FrontmostApplication> frontmostApplication();
    virtual void activate(const FrontmostApplication& application);
    std::int32_t ownPID() const { return m_ownPID; }

    // Opening pictures: the capture of a picture file, or none when it is not a readable picture.
    // Read on a worker thread, one file after another in the order asked, so that a large picture
    // never holds up the tray or the hot keys; the completion is called on the GUI thread.
    using PictureCompletion = std::function<void(std::optional<Capture>)>;
    virtual void readImageFile(const QString& path, PictureCompletion completion);

    // Feedback and dialogs.
    virtual void beep();
    // A modal warning with the default button; returns when it is dismissed.
    virtual void showAlert(const QString& message, const QString& informativeText);
    // A warning window that does not wait for its answer: at launch, the event loop must go on
    // (hot keys, a second start's files) while it is shown. One paragraph per sentence.
    virtual void showNotice(const QString& title, const QStringList& sentences);
    // The process's preferences.
    virtual Preferences& preferences();
    // The open dialog for pictures, several files at once; empty when cancelled. It starts in
    // openDialogFolder() and remembers the folder of what was chosen.
    virtual QStringList chooseImageFiles();
    // The folder last chosen from when it still exists, else the user's Pictures folder.
    static QString openDialogFolder();
    static constexpr const char* openDialogFolderKey = DesktopDialogs::openDialogFolderKey;

    // The name filter of the open dialog: every picture type the decoders read (Qt's, HEIC, HEIF
    // and AVIF), and PDF.
    static QString imageFileFilter();

private:
    std::int32_t m_ownPID;
    std::unique_ptr<SerialQueue> m_pictureReading; // made on the first picture

};

}
