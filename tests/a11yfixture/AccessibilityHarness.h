#pragma once
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace pixoranda::test {

// The accessibility bus for this process's private session bus: at-spi-bus-launcher, started on
// first use and stopped when the process ends. False when it cannot be started.
bool startAccessibilityBus();
// Whether the desktop's accessibility support is on (org.a11y.Status IsEnabled), and switching it
// as a desktop's settings do. The application counts it as the Accessibility permission.
bool toolkitAccessibility();
void setToolkitAccessibility(bool on);

// A peer application under test, started with accessibility switched on and stopped (killed by its
// id) when the object goes away.
class AccessibleApp final {
public:
    // The Qt fixture window (options: --caption, --items, --rect).
    static std::unique_ptr<AccessibleApp> qtFixture(const QStringList& options);
    // Any program, e.g. a GTK 3 one.
    static std::unique_ptr<AccessibleApp> program(const QString& program, const QStringList& arguments);
    // Chromium on a page, with its page content exposed, a fresh profile of its own and no network,
    // its window of 1400 × 1000 at the top left. With `undockedDevTools` DevTools opens in a
    // window of its own; without `pageAccessibility` the page content is not exposed.
    static std::unique_ptr<AccessibleApp> chromium(const QString& url, bool undockedDevTools = false, bool pageAccessibility = true);
    ~AccessibleApp();

    qint64 pid() const { return m_process.processId(); }
    // Waits until the application is registered on the accessibility bus and has a window.
    bool waitUntilAccessible(int timeoutMs = 10000);
    // Freezes and thaws the application (SIGSTOP / SIGCONT), to play a hung peer.
    void freeze();
    void thaw();

private:
    AccessibleApp() = default;
    // Removed after the process and its group have ended, so it is declared first.
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcess m_process;
    // The browser's process group (its id), 0 for other programs.
    qint64 m_group = 0;
};

}

namespace pixoranda::test {

// openbox on the test display, for the window list and frame extents: started on first use, once
// per process (a window manager that stops leaves its root properties behind, and one started while
// the last is still leaving fails), and stopped by its id when the process ends.
bool startWindowManager();

// Waits, letting the calling thread's events run, until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}
