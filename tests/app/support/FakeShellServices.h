#pragma once
#include "app/AppDelegate.h"
#include "app/ShellServices.h"
#include "history/ScreenshotHistoryController.h"
#include "platform/Preferences.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pixoranda::test {

// The shell's services with every system call replaced: captures and selections wait until the
// test answers them, the open dialog returns what the test chose, beeps and alerts are counted,
// and each launch step is written to `trace`.
class FakeShellServices final : public ShellServices {
public:
    std::vector<std::string> trace;
    std::vector<HotKeys::Shortcut> shortcuts;

    std::vector<CaptureCompletion> displayCaptures;
    std::vector<CaptureCompletion> areaCaptures;
    std::vector<FirstLookCompletion> displayPictures; // in step with the captures
    std::vector<FirstLookCompletion> areaPictures;
    std::vector<AreaSelector::Completion> selections;
    std::optional<std::int32_t> areaFrontmostPID;
    bool screenRecording = true;
    std::optional<FrontmostApplication> frontmost;
    std::vector<FrontmostApplication> activated;
    int beeps = 0;
    std::vector<QString> alerts; // informative texts
    QStringList chosenFiles;

    void registerHotKeys(HotKeys&, const std::vector<HotKeys::Shortcut>& list) override
    {
        trace.push_back("hotKeys");
        shortcuts = list;
    }
    std::unique_ptr<ScreenshotHistoryController> makeHistory(HotKeys& hotKeys) override
    {
        trace.push_back("history");
        return std::make_unique<ScreenshotHistoryController>(hotKeys);
    }
    void initialOnboardingStep(std::function<void(std::optional<OnboardingStep>)> decided) override
    {
        trace.push_back("onboarding");
        decided(onboardingStep);
    }
    std::optional<OnboardingStep> onboardingStep;
    void startBridge() override { trace.push_back("bridge"); }
    void stopBridge() override { trace.push_back("stopBridge"); }
    // The real ones, traced: the process's own background work ends.
    void stopBackgroundWork() override
    {
        trace.push_back("stopBackgroundWork");
        ShellServices::stopBackgroundWork();
    }
    void endBackgroundWork() override
    {
        trace.push_back("endBackgroundWork");
        ShellServices::endBackgroundWork();
    }
    void stopUpdates() override { trace.push_back("stopUpdates"); }
    void finishLastClipboardRender() override { trace.push_back("finishClipboardRender"); }
    void flushAgentCallLog() override { trace.push_back("flushCallLog"); }
    void startUpdates(std::function<bool()> predicate) override
    {
        trace.push_back("updates");
        isSafeToRestart = std::move(predicate);
    }
    std::function<bool()> isSafeToRestart;
    void pruneImageLayers() override { trace.push_back("prune"); }

    void captureDisplayUnderPointer(CaptureCompletion completion, FirstLookCompletion onPicture) override
    {
        displayCaptures.push_back(std::move(completion));
        displayPictures.push_back(std::move(onPicture));
    }
    void captureArea(Rect, std::optional<std::int32_t> pid, QImage, CaptureCompletion completion, FirstLookCompletion onPicture) override
    {
        areaFrontmostPID = pid;
        areaCaptures.push_back(std::move(completion));
        areaPictures.push_back(std::move(onPicture));
    }
    void selectArea(AreaSelector::Completion completion) override { selections.push_back(std::move(completion)); }
    int capturePreparations = 0;
    void prepareCapture() override { ++capturePreparations; }
    bool hasScreenRecordingAccess() override { return screenRecording; }
    std::optional<FrontmostApplication> frontmostApplication() override { return frontmost; }
    void activate(const FrontmostApplication& application) override { activated.push_back(application); }
    void beep() override { ++beeps; }
    void showAlert(const QString& message, const QString& informative) override
    {
        EXPECT_EQ(message, QStringLiteral("Couldn't take the screenshot"));
        alerts.push_back(informative);
    }
    std::vector<QStringList> notices; // their sentences
    void showNotice(const QString& title, const QStringList& sentences) override
    {
        EXPECT_EQ(title, QString::fromLatin1(AppDelegate::noticeTitle));
        notices.push_back(sentences);
    }
    Preferences* preferencesInUse = nullptr; // the process's own when none
    Preferences& preferences() override { return preferencesInUse ? *preferencesInUse : ShellServices::preferences(); }
    QStringList chooseImageFiles() override { return chosenFiles; }
    // Pictures are read for real; this runs on the GUI thread as each one arrives, before the
    // editor opens on it.
    std::function<void(const std::optional<Capture>&)> pictureRead;
    void readImageFile(const QString& path, PictureCompletion completion) override
    {
        ShellServices::readImageFile(path, [this, completion = std::move(completion)](std::optional<Capture> capture) {
            if (pictureRead)
                pictureRead(capture);
            completion(std::move(capture));
        });
    }
};

// A delegate over fake services after its launch sequence, hosted or as a normal start.
struct LaunchedShell {
    FakeShellServices* services;
    std::unique_ptr<AppDelegate> delegate;
};

// `before` sets the delegate and the services up before the launch.
inline LaunchedShell launchedShell(bool hosted = false, std::optional<OnboardingStep> onboarding = std::nullopt,
    const std::function<void(AppDelegate&, FakeShellServices&)>& before = {})
{
    if (hosted)
        qputenv(AppDelegate::hostedTestVariable, "1");
    else
        qunsetenv(AppDelegate::hostedTestVariable);
    auto services = std::make_unique<FakeShellServices>();
    services->onboardingStep = onboarding;
    FakeShellServices* fake = services.get();
    auto delegate = std::make_unique<AppDelegate>(std::move(services));
    if (before)
        before(*delegate, *fake);
    delegate->applicationDidFinishLaunching();
    qunsetenv(AppDelegate::hostedTestVariable);
    return { fake, std::move(delegate) };
}

}
