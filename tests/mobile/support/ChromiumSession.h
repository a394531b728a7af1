#pragma once
#include "capture/AtSpiTreeSource.h"
#include "capture/WindowInfo.h"
#include "mobile/ChromeMobileCapture.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pixoranda::test {

// The test page as the browser opens it.
QString browserPageURL();

// One browser window as the capture's operations find it, afresh: the application, its window in
// the window list and in the element tree, and the source those elements belong to.
struct Located {
    ChromeDesktop::RunningApplication chrome;
    WindowInfo window;
    AtSpiTreeSource source;
    AXElement application = 0;
    AXElement axWindow = 0;
};

// None while the browser of that process has no window or no element tree yet.
std::unique_ptr<Located> locate(std::int32_t pid);

// Drives a located browser into the states a capture passes through, each step from wherever the
// browser stands, waiting (with the calling thread's events running) until the tree shows it.
class BrowserSteps final {
public:
    BrowserSteps(Located& located, ChromeMobileCapture& capture) : m_located(located), m_capture(capture) { }

    // Raises the window; true once the browser is in front.
    bool raise();
    // A fresh look at the window, repeated until the condition holds or the time is up.
    ChromeMobileCapture::WebAreas awaitAreas(const std::function<bool(const ChromeMobileCapture::WebAreas&)>& condition,
                                             int timeoutMs = 8000);
    ChromeMobileCapture::WebAreas openDevTools();
    // The device list control, once the device toolbar shows.
    std::optional<AXElement> turnOnDeviceToolbar();
    // Opens the device list and presses its iPhone entry; the entry's name.
    std::optional<QString> pickIPhone(AXElement control);
    // Opens the device list and presses the entry whose label holds `name` (lower case).
    bool pickDevice(AXElement control, std::string_view name);
    // DevTools' own button of the device toolbar, once DevTools has drawn its toolbar.
    std::optional<AXElement> deviceToolbarButton(AXElement devTools);

private:
    Located& m_located;
    ChromeMobileCapture& m_capture;
};

}
