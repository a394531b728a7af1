#pragma once
#include "platform/Permissions.h"

#include <functional>

namespace pixoranda {

// What the permission buttons of the settings and onboarding windows do; the system's own calls
// unless a test gives others.
struct PermissionActions {
    std::function<void(PermissionKind)> request = requestPermission;
    std::function<void()> quitAndReopen = pixoranda::quitAndReopen;
    std::function<void(PermissionKind)> openPrivacyPane = pixoranda::openPrivacyPane;
};

}
