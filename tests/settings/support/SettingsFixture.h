/*
 * Builds a SettingsView over a fake probe and keeps the state behind it within the test's reach.
 * The view owns the probe, but flags and probe count live in a Shared object the fixture also
 * holds, so answers can change after the view is made. Requested actions end up as strings, in the
 * order they came.
 */
#pragma once
#include "settings/SettingsView.h"
#include "support/FakePermissionProbe.h"

#include <memory>
#include <vector>

namespace pixoranda::test {

// A settings view on a fake probe, whose permission buttons only record what they were asked.
struct SettingsFixture {
    std::shared_ptr<FakePermissionProbe::Shared> probe = std::make_shared<FakePermissionProbe::Shared>();
    std::vector<QString> actions;
    std::unique_ptr<SettingsView> view;

    explicit SettingsFixture(PermissionFlags flags = { true, true }, std::function<void()> onShowOnboarding = {})
    {
        // Set before the view exists, so anything it asks while being built already gets these
        // flags.
        probe->flags = flags;
        // The callbacks capture this, so the fixture must not move. A request for screen recording
        // is recorded as "request screen".
        PermissionActions recorded {
            .request = [this](PermissionKind kind) { actions.push_back(QStringLiteral("request ") + name(kind)); },
            .quitAndReopen = [this] { actions.push_back(QStringLiteral("quit and reopen")); },
            .openPrivacyPane = [this](PermissionKind kind) { actions.push_back(QStringLiteral("open ") + name(kind)); },
        };
        view = std::make_unique<SettingsView>(std::move(onShowOnboarding), std::make_unique<FakePermissionProbe>(probe), recorded);
        view->resize(900, 620);
    }

    // The next tick, answered with these flags.
    void tick(PermissionFlags flags)
    {
        probe->flags = flags;
        view->refreshPermissions();
    }

    static QString name(PermissionKind kind)
    {
        return kind == PermissionKind::screenRecording ? QStringLiteral("screen") : QStringLiteral("accessibility");
    }
};

}
