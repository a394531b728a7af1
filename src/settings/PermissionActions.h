#pragma once
#include "platform/PermissionProbe.h"
#include "platform/Permissions.h"

#include <functional>

namespace pixoranda {

// What the permission buttons of the settings and onboarding windows do; the system's own calls
// unless a test gives others. Asking never waits for the accessibility bus.
struct PermissionActions {
    std::function<void(PermissionKind)> request = askForPermission;
    std::function<void()> quitAndReopen = pixoranda::quitAndReopen;
    std::function<void(PermissionKind)> openPrivacyPane = pixoranda::openPrivacyPane;
};

}
