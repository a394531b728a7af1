#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pixoranda {

// The two permissions the application needs and how each is tested and asked for. On X11 any
// client may read the screen, so Screen Recording is granted whenever the X connection works.
// Accessibility means that the accessibility bus answers and toolkit accessibility is switched on
// (applications started while it is on expose their element trees). All main thread, no state.
enum class PermissionKind {
    screenRecording,
    accessibility,
};

// One entry of the window list as far as the Screen Recording probe reads it; a field that the
// window does not have (or has in another type) is absent.
struct WindowListEntry {
    std::optional<int64_t> ownerPID;
    std::optional<QString> ownerName;
    std::optional<QString> windowName;
    bool operator==(const WindowListEntry&) const = default;
};

// True for a window of another process whose name can be read: proof that screen contents are
// readable. Own windows and the system's "Dock" and "Window Server" never count.
bool isReadableForeignWindow(const WindowListEntry& entry, int32_t ownPID);
bool hasScreenRecordingAccess(int32_t ownPID);
// Whether this process may read other applications' element trees now; never prompts.
bool isAccessibilityTrusted();

// Opens the desktop's accessibility settings when a known settings program is installed (the
// one of the running desktop first); there is no pane for Screen Recording here.
void openPrivacyPane(PermissionKind kind);
// Screen Recording: records "screenRecordingRequested". Accessibility: switches toolkit
// accessibility on, and opens the settings when that did not take.
void requestPermission(PermissionKind kind);

// Marks the onboarding to resume, starts a shell that starts this executable again once this
// process has ended, and asks the application to quit.
void quitAndReopen();

// The waiting shell: "/bin/sh" with "-c", a script that polls the process every 0.2 s and then
// runs its $0, and the executable path as $0, so that the path is never part of the script text.
struct RelaunchCommand {
    QString program;
    QStringList arguments;
};
RelaunchCommand relaunchCommand(int64_t pid, const QString& executable);
// Starts that shell detached; false when it could not be started.
bool startRelaunch(int64_t pid, const QString& executable);

}
