#pragma once
#include "mobile/ChromeMobileCapture.h"
#include "support/FakeAXTree.h"
#include "support/FakeChromeDesktop.h"

#include <functional>

namespace pixoranda::test {

// A scripted browser for whole capture runs: one window whose element tree answers the three
// shortcuts as the real one does (Ctrl+Shift+I shows or hides a docked DevTools area,
// Ctrl+Shift+M the device toolbar with its device list), window shots of a flat page, and a clock
// the run moves itself, so every wait ends at once.
class FakeBrowser final {
public:
    static constexpr std::int32_t pid = 4242;
    static constexpr std::uint32_t windowID = 0x1400007;
    static inline const Rect windowBounds { 0, 0, 1400, 1000 };

    FakeBrowser();

    FakeAXTree tree;
    FakeChromeDesktop desktop;
    double now = 1000;
    bool accessibilityAvailable = true;
    bool onAccessibilityBus = true;   // false: started without accessibility
    std::vector<WindowInfo> windows;
    // Where the page stands in each state; the toolbar's device decides the phone view's size.
    Rect desktopPage { 0, 80, 1400, 920 };
    Rect withDevToolsPage { 0, 80, 900, 920 };
    Rect devicePage { 250, 150, 400, 766 };
    bool devToolsOpen = false;
    bool toolbarOn = false;
    bool undocked = false;            // DevTools opens in a window of its own
    bool offersIPhone = true;         // the device list has an "iPhone SE" entry
    bool deviceIsTablet = false;      // the toolbar shows a tablet until an iPhone is picked
    bool iPhonePicked = false;
    double drawnAt = 1;               // how much of the page's frame the shots show drawn
    // Called when a window shot is asked for; by default the shot is taken at once.
    std::function<void(CaptureService::Completion)> holdShot;

    ChromeMobileCapture::Services services();
    std::vector<QString> keysPressed() const; // "I", "M", "Escape"

    void update(); // rebuilds the tree for the current state

private:
    void press(std::uint32_t keySymbol);
    Capture shot();

    AXElement m_application = 0;
    AXElement m_window = 0;
    AXElement m_content = 0;
    AXElement m_page = 0;
    AXElement m_devTools = 0;
    AXElement m_deviceList = 0;
    AXElement m_iPhone = 0;
    AXElement m_tablet = 0;
};

}
