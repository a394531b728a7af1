#pragma once
#include "app/ShellServices.h"
#include "platform/Preferences.h"

namespace pixoranda::test {

// The shell's real services, but for those that reach beyond the process or own process-wide
// shared state: no welcome tour, agent bridge, update checks, picture-layer pruning, capture
// warm-up, agent sessions' compaction or notice windows. Captures, the other steps of the quit and
// the background work (that of the process's current BackgroundWork) are the real ones.
class QuietShellServices final : public ShellServices {
public:
    explicit QuietShellServices(Preferences& preferences = Preferences::shared())
        : m_preferences(preferences)
    {
    }
    void initialOnboardingStep(std::function<void(std::optional<OnboardingStep>)> decided) override { decided(std::nullopt); }
    void startBridge() override { }
    void stopBridge() override { }
    void startUpdates(std::function<bool()>) override { }
    void stopUpdates() override { }
    void pruneImageLayers() override { }
    void stopSessionCompaction() override { }
    void prepareCapture() override { }
    void showNotice(const QString&, const QStringList&) override { }
    Preferences& preferences() override { return m_preferences; }

private:
    Preferences& m_preferences;
};

}
