#pragma once
#include "capture/AXTreeSource.h"
#include "capture/CaptureError.h"
#include "capture/CaptureService.h"
#include "capture/WindowInfo.h"
#include "mobile/Awaiting.h"
#include "mobile/ChromeDesktop.h"
#include "mobile/MobileCaptureError.h"
#include "mobile/PolledWait.h"
#include "model/Capture.h"
#include "model/Geometry.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace pixoranda {

class SerialQueue;

// Shoots one browser page twice, as on the desktop and as on a phone in DevTools' device view,
// by driving the browser from outside: its element tree over the accessibility bus and its own
// keyboard shortcuts, with no extension and no debugging connection.
//
// The operations here keep nothing between calls: every search reads the tree afresh through the
// element source it is given. Reading a tree blocks on the browser's replies, and asking the
// desktop blocks on the X server's, so a run makes both on its worker thread (one thread per
// source), one at a time; its steps, timers and log lines stay on the GUI thread.
//
// `capture` is one run: it finds the browser's window, shoots it, opens DevTools' phone view when
// needed, shoots it again and cuts the phone page out, then puts the browser back as it was. Runs
// of all captures in the process take turns, each with its restore, so that two never press the
// browser's keys at once.
class ChromeMobileCapture final {
public:
    using Log = std::function<void(const QString& line)>;
    using Completion = std::function<void(std::expected<void, MobileCaptureError>)>;

    // What a run needs of the system besides the desktop. `system` reads the real one; tests give
    // fakes (a scripted browser, a clock they move themselves).
    struct Services {
        // Element trees can be read and keys typed.
        std::function<bool()> accessibilityAvailable;
        // A fresh element source for one run.
        std::function<std::unique_ptr<AXTreeSource>()> makeSource;
        // On-screen windows, front to back.
        std::function<std::vector<WindowInfo>()> windowList;
        std::function<void(const WindowInfo& window, CaptureService::Completion completion)> captureWindow;
        RunClock clock;
        // Runs `work` off the GUI thread (in order, one at a time), then `done` on the GUI thread.
        std::function<void(std::function<void()> work, std::function<void()> done)> inBackground;
    };

    struct DesktopMobileShots {
        Capture desktop;
        Capture mobile;
    };
    // A run fails with its own error or with a window capture's, passed on unchanged.
    struct Failure {
        std::variant<MobileCaptureError, CaptureError> error;
        QString description() const;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using RunResult = std::expected<DesktopMobileShots, Failure>;

    // One web-content area of the browser window: the page, or DevTools.
    struct WebArea {
        AXElement element = 0;
        Rect frame; // global points
        std::optional<QString> url;
        friend bool operator==(const WebArea&, const WebArea&) = default;
    };
    struct WebAreas {
        std::optional<WebArea> page;
        std::optional<WebArea> devTools;
        friend bool operator==(const WebAreas&, const WebAreas&) = default;
    };

    // A stroke of the browser's own shortcuts.
    struct KeyStroke {
        std::uint32_t keySymbol;
        Qt::KeyboardModifiers modifiers;
    };
    static constexpr KeyStroke devToolsStroke { 0x69, Qt::ControlModifier | Qt::ShiftModifier };      // Ctrl+Shift+I
    static constexpr KeyStroke deviceToolbarStroke { 0x6d, Qt::ControlModifier | Qt::ShiftModifier }; // Ctrl+Shift+M
    static constexpr KeyStroke escapeStroke { 0xff1b, {} };

    // The browsers' executables, in the order they are preferred when none is in front.
    static constexpr std::array<std::string_view, 4> chromeBundleIdentifiers {
        "/opt/google/chrome/chrome",
        "/opt/google/chrome-beta/chrome",
        "/opt/google/chrome-unstable/chrome",
        "/usr/lib/chromium/chromium",
    };
    static constexpr std::array<std::string_view, 4> axLabelAttributes { "AXTitle", "AXDescription", "AXValue", "AXHelp" };
    static constexpr std::array<std::string_view, 4> deviceListControlRoles { "AXPopUpButton", "AXButton", "AXComboBox", "AXMenuButton" };
    static constexpr std::array<std::string_view, 11> deviceListKeywords { "dimensions", "responsive", "iphone", "ipad", "pixel",
        "galaxy", "surface", "nest hub", "asus", "kindle", "device type" };
    static constexpr std::array<std::string_view, 4> deviceItemRoles { "AXMenuItem", "AXMenuItemRadio", "AXMenuItemCheckbox", "AXListBoxOption" };
    static constexpr std::array<std::string_view, 2> deviceItemTextRoles { "AXStaticText", "AXCell" };
    static constexpr std::array<std::string_view, 4> preferredIPhoneModels { "iPhone 14 Pro Max", "iPhone 12 Pro", "iPhone XR", "iPhone SE" };
    static constexpr std::string_view devToolsPrefix = "devtools://";
    // With DevTools in a window of its own the browser window also holds an emulation frame under
    // "devtools://": only this address is DevTools itself.
    static constexpr std::string_view devToolsAppPrefix = "devtools://devtools/bundled/devtools_app.html";

    // The real system; `devToolsTimeout` and `layoutTimeout` in seconds.
    ChromeMobileCapture(CaptureService captureService, Log log, double devToolsTimeout, double layoutTimeout);
    // The operations alone, on a given desktop, with the real system otherwise.
    ChromeMobileCapture(Log log, ChromeDesktop& desktop);
    ChromeMobileCapture(Log log, ChromeDesktop& desktop, Services services, double devToolsTimeout = 6, double layoutTimeout = 4);
    ~ChromeMobileCapture();

    const CaptureService captureService;
    const Log log;
    const double devToolsTimeout;
    const double layoutTimeout;
    ChromeDesktop& desktop;

    // The capture as the agent server's desktop-and-mobile target runs it: this process, its lines
    // in the history log, 6 s for DevTools and 4 s for each wait on the layout.
    static std::unique_ptr<ChromeMobileCapture> forAgentServer();

    // One run, from the front-most suitable browser window or the one asked for. Reports once, on
    // the GUI thread; the restore may go on afterwards. The object must outlive the report.
    void capture(std::optional<std::uint32_t> windowID, std::function<void(RunResult)> completion);

    // A page of that size looks like a phone: 1.7 ≤ height / width ≤ 40.
    static bool isPhoneShaped(const Rect& frame);

    // Finding the browser and its window.
    // The running browser: the active one, else the first in the list; none when none runs.
    static std::optional<ChromeDesktop::RunningApplication> findChromeApp(std::span<const ChromeDesktop::RunningApplication> running);
    // The window to shoot: the one asked for when it qualifies, else the front-most normal window
    // of the browser larger than 200 × 200 points; none when it has no such window.
    static std::optional<WindowInfo> chooseChromeWindow(std::span<const WindowInfo> windows, std::int32_t chromePID,
                                                        std::optional<std::uint32_t> windowID);
    // The browser's application element, asked to expose its whole tree.
    static std::optional<AXElement> manualAccessibility(AXTreeSource& source, std::int32_t chromePID);
    // The element window closest to the window's bounds, when closer than 60 points in all.
    static std::optional<AXElement> matchAXWindow(AXTreeSource& source, AXElement application, const Rect& bounds);
    // The sum of the four differences of origin and size; the greatest finite double without a frame.
    static double frameDistance(const std::optional<Rect>& frame, const Rect& target);

    // The front.
    // Activates the window, then reports within about 2.2 s: in front, or `chromeNotInFront`.
    // GUI thread; the completion never runs once this object is gone.
    void raiseChromeWindow(const ChromeDesktop::RunningApplication& chrome, std::uint32_t windowID, Completion completion);
    bool isChromeFrontmost(const ChromeDesktop::RunningApplication& chrome) const;
    // Logs "Chrome isn't in front any more: stopping" and fails when another application is in front.
    std::expected<void, MobileCaptureError> ensureChromeFrontmost(const ChromeDesktop::RunningApplication& chrome) const;
    void postKeyStroke(const KeyStroke& stroke) const;

    // Web areas.
    // The page and DevTools below the root: 3000 elements at most, none deeper than 30 levels,
    // none inside a web area, each over 20 × 20 points.
    static WebAreas findWebAreas(AXTreeSource& source, AXElement root);
    static WebAreas splitWebAreas(std::span<const WebArea> areas);

    // Attribute readers.
    static std::optional<QString> axStringAttribute(const AXAttributes& attributes, std::string_view name);
    static std::vector<QString> axLabels(const AXAttributes& attributes);
    static std::vector<QString> axLabels(AXTreeSource& source, AXElement element);

    // "390×844 pt at 120,88": whole points, fractions dropped; a value that is not finite or does
    // not fit an integer is written as it is.
    static QString frameText(const Rect& frame);

    // The device list of DevTools' device toolbar.
    static bool isDeviceListControl(const AXAttributes& attributes, std::span<const std::string_view> roles,
                                    std::span<const std::string_view> keywords);
    static std::vector<AXElement> findDeviceListControls(AXTreeSource& source, AXElement root, int budget,
                                                         std::span<const std::string_view> roles,
                                                         std::span<const std::string_view> keywords);
    static std::optional<AXElement> findDeviceListPopup(AXTreeSource& source, AXElement devToolsArea);
    // Entries whose role is one of `roles` and one of whose labels begins with "iPhone".
    static std::vector<AXElement> findIPhoneItems(AXTreeSource& source, AXElement root, int budget,
                                                  std::span<const std::string_view> roles);
    static std::optional<size_t> preferredIPhoneIndex(std::span<const QString> names);
    // The iPhone entry to press, searched under each root in turn (the pressed control, the DevTools
    // area, the application) until one yields entries.
    static std::optional<AXElement> pickIPhoneItem(AXTreeSource& source, std::span<const AXElement> roots);

    // The phone shot.
    // The factor (over one half, at most 1) at which DevTools draws the page smaller than its
    // frame, measured from the shot's pixels; 1 when it cannot be measured.
    static double detectPageZoom(const Capture& shot, const Rect& pageFrame);
    // The page frame's origin with its size times the factor, inside the window's bounds.
    static Rect mobileArea(const Rect& pageFrame, double zoom, const Rect& windowBounds);
    // Just the drawn phone screen, with the elements and sensitive regions that lie in it; none
    // when the area is under 20 × 20 points or outside the shot.
    static std::optional<Capture> makeMobileCapture(const Capture& shot, const std::optional<QString>& windowTitle,
                                                    const Rect& mobileArea, double zoom);

private:
    struct Run;
    ChromeMobileCapture(CaptureService captureService, Log log, double devToolsTimeout, double layoutTimeout,
                        std::unique_ptr<ChromeDesktop> ownDesktop, ChromeDesktop* givenDesktop);
    static DetachedTask runSteps(std::shared_ptr<Run> run);
    static DetachedTask settledWebAreas(std::shared_ptr<Run> run, std::function<void(WebAreas)> done);
    static DetachedTask chooseIPhoneInDeviceList(std::shared_ptr<Run> run, std::optional<AXElement> devTools,
                                                 std::function<void(bool picked)> done);
    static DetachedTask restoreChrome(std::shared_ptr<Run> run, std::function<void(bool skipped)> done);

    QObject m_timers; // context of the timers: they stop with this object
    std::unique_ptr<ChromeDesktop> m_ownDesktop;
    std::unique_ptr<SerialQueue> m_worker;
    Services m_services;
};

}
