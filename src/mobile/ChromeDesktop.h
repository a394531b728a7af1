#pragma once
#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>
#include <vector>

namespace pixoranda {

// The desktop as the browser capture drives it, apart from element trees: which applications run,
// which one is in front, window activation and typed keys. `X11ChromeDesktop` answers from the
// window manager and XTest; tests give a fake one. One thread at a time: a run asks it from its
// worker thread.
class ChromeDesktop {
public:
    // A process that owns windows, in the window list's order.
    struct RunningApplication {
        std::int32_t pid = 0;
        QString executable; // what /proc/<pid>/exe names; empty when it cannot be read
        bool isActive = false;

        friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
    };

    virtual ~ChromeDesktop() = default;

    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The process of the active window; none when no window is active.
    virtual std::optional<std::int32_t> frontmostPID() = 0;
    // The active window itself; none when no window is active or the desktop cannot tell.
    virtual std::optional<std::uint32_t> frontmostWindow() { return std::nullopt; }
    // Raises and activates the window, as a pager would.
    virtual void activateWindow(std::uint32_t windowID) = 0;
    // Asks the window manager to close the window, as its close button would.
    virtual void closeWindow(std::uint32_t windowID) = 0;
    // Types one key stroke into the window with the keyboard focus, carrying only its own modifiers.
    virtual void postKeyStroke(std::uint32_t keySymbol, Qt::KeyboardModifiers modifiers) = 0;
};

// The running X session: applications from the window list (`_NET_WM_PID`, `/proc/<pid>/exe`),
// the front from `_NET_ACTIVE_WINDOW`, activation by EWMH and keys by XTest.
class X11ChromeDesktop final : public ChromeDesktop {
public:
    std::vector<RunningApplication> runningApplications() override;
    std::optional<std::int32_t> frontmostPID() override;
    std::optional<std::uint32_t> frontmostWindow() override;
    void activateWindow(std::uint32_t windowID) override;
    void closeWindow(std::uint32_t windowID) override;
    void postKeyStroke(std::uint32_t keySymbol, Qt::KeyboardModifiers modifiers) override;

    // The executable a process runs, without the mark Linux adds once the file was replaced.
    static QString executableOf(std::int32_t pid);
};

}
