/*
 * Plays a browser for capture runs without a real window or any waiting. Public flags hold the
 * state; update() derives the element tree, the page frame and the window list from them, and
 * press() turns posted strokes into flag changes. services() gives a run its source, windows,
 * shots and clock; the window list, shots, delays and background work call update() first, so a
 * flag set by a test shows by then. The callbacks keep a pointer to the browser, which must
 * outlive the run and stay at its address.
 */
#include "support/FakeBrowser.h"

#include <QPainter>

namespace pixoranda::test {

using namespace Qt::StringLiterals;

namespace {

// Hands the run the test's tree; the run owns only this.
class SharedSource final : public AXTreeSource {
public:
    // Both are held by reference, so changing the flag after the source is made still takes
    // effect.
    SharedSource(FakeAXTree& tree, const bool& registered) : m_tree(tree), m_registered(registered) { }
    bool isTrusted() override { return m_tree.isTrusted(); }
    void setMessagingTimeout(double seconds) override { m_tree.setMessagingTimeout(seconds); }
    std::optional<AXElement> application(std::int32_t pid) override
    {
        return m_registered ? m_tree.application(pid) : std::nullopt;
    }
    void setManualAccessibility(AXElement application) override { m_tree.setManualAccessibility(application); }
    std::optional<AXElement> menuBar(AXElement application) override { return m_tree.menuBar(application); }
    std::optional<std::vector<AXElement>> windows(AXElement application) override { return m_tree.windows(application); }
    std::optional<Rect> frame(AXElement element) override { return m_tree.frame(element); }
    std::optional<AXAttributes> readAttributes(AXElement element) override { return m_tree.readAttributes(element); }
    std::optional<Rect> boundsForRange(AXElement element, const QString& text, TextRange range) override
    {
        return m_tree.boundsForRange(element, text, range);
    }
    std::optional<QString> url(AXElement element) override { return m_tree.url(element); }
    bool press(AXElement element) override { return m_tree.press(element); }
    bool focus(AXElement element) override { return m_tree.focus(element); }

private:
    FakeAXTree& m_tree;
    const bool& m_registered;
};

AXAttributes labelled(const QString& role, const QString& title, std::optional<Rect> frame = Rect(0, 0, 100, 20))
{
    AXAttributes attributes;
    attributes.role = role;
    attributes.title = title;
    attributes.frame = frame;
    return attributes;
}

}

FakeBrowser::FakeBrowser()
{
    m_application = tree.addApplication(pid);
    m_window = tree.add(u"AXWindow"_s, windowBounds);
    tree.addWindow(m_application, m_window);
    m_content = tree.add(u"AXGroup"_s, windowBounds, m_window);
    // The page, DevTools and the device list with its entries get no parent here; update() hangs
    // them in the tree as the state asks, and their handles stay the same throughout.
    m_page = tree.add(u"AXWebArea"_s, desktopPage);
    tree.node(m_page).url = u"https://example.org/"_s;
    m_devTools = tree.add(u"AXWebArea"_s, Rect(900, 80, 500, 920));
    tree.node(m_devTools).url = u"devtools://devtools/bundled/devtools_app.html?targetType=tab"_s;
    m_deviceList = tree.add(labelled(u"AXPopUpButton"_s, u"Device type"_s));
    tree.node(m_deviceList).pressable = true;
    m_iPhone = tree.add(labelled(u"AXMenuItem"_s, u"iPhone SE"_s));
    tree.node(m_iPhone).pressable = true;
    m_tablet = tree.add(labelled(u"AXMenuItem"_s, u"iPad Mini"_s));
    windows = { { windowID, pid, windowBounds, 0, u"Chromium"_s, u"Example - Chromium"_s } };
    desktop.running = { { pid, u"/usr/lib/chromium/chromium"_s, true } };
    desktop.front = pid;
    desktop.onStroke = [this](std::uint32_t keySymbol) { press(keySymbol); };
    desktop.closedNow = [this](std::uint32_t id) {
        // update() gives this id to the undocked DevTools window; closing the main window changes
        // no flag.
        if (id == windowID + 1)
            devToolsOpen = false;
        update();
    };
    update();
}

// The tree is rebuilt from the flags, so calling this again without a change gives the same
// result. A pick stays, since nothing here sets iPhonePicked back.
void FakeBrowser::update()
{
    // Pressing the device list's iPhone entry is what picks it.
    if (std::ranges::find(tree.pressed, m_iPhone) != tree.pressed.end())
        iPhonePicked = true;
    std::vector<AXElement> content { m_page };
    // An undocked DevTools is missing from this window's content and appears only in the window
    // list below.
    if (devToolsOpen && !undocked)
        content.push_back(m_devTools);
    tree.node(m_content).attributes.children = content;
    std::vector<AXElement> devices { m_tablet };
    if (offersIPhone)
        devices.push_back(m_iPhone);
    tree.node(m_deviceList).attributes.children = devices;
    tree.node(m_devTools).attributes.children = toolbarOn ? std::vector { m_deviceList } : std::vector<AXElement> {};

    Rect page = devToolsOpen && !undocked ? withDevToolsPage : desktopPage;
    // The toolbar counts only while DevTools is open, though toolbarOn survives closing it. With
    // devicePage at (250, 150), a picked iPhone gives a 375 by 667 page there, even if
    // deviceIsTablet is set.
    if (devToolsOpen && toolbarOn) {
        page = devicePage;
        if (iPhonePicked)
            page = Rect(devicePage.origin, Size(375, 667));
        else if (deviceIsTablet)
            page = Rect(devicePage.origin, Size(768, 900));
    }
    tree.node(m_page).attributes.frame = page;
    // Keeps the main window's entry and drops an earlier DevTools one, so repeated updates add no
    // duplicates.
    windows.resize(1);
    if (devToolsOpen && undocked)
        windows.push_back({ windowID + 1, pid, Rect(100, 100, 800, 600), 0, u"Chromium"_s, u"DevTools - example.org/"_s });
}

void FakeBrowser::press(std::uint32_t keySymbol)
{
    // As on Chromium here, the shortcut opens DevTools in its own window but does not close it.
    if (keySymbol == ChromeMobileCapture::devToolsStroke.keySymbol && !(undocked && devToolsOpen))
        devToolsOpen = !devToolsOpen;
    else if (keySymbol == ChromeMobileCapture::deviceToolbarStroke.keySymbol && devToolsOpen)
        toolbarOn = !toolbarOn;
    update();
}

std::vector<QString> FakeBrowser::keysPressed() const
{
    std::vector<QString> keys;
    // Any key other than 0x69 and 0x6d is reported as Escape.
    for (const FakeChromeDesktop::Stroke& stroke : desktop.strokes)
        keys.push_back(stroke.keySymbol == 0x69 ? u"I"_s : stroke.keySymbol == 0x6d ? u"M"_s : u"Escape"_s);
    return keys;
}

Capture FakeBrowser::shot()
{
    Capture capture;
    capture.rect = windowBounds;
    capture.kind = Capture::Kind::window;
    capture.appName = u"Chromium"_s;
    capture.image = QImage(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(QColor(0xed, 0xf2, 0xfa));
    QPainter painter(&capture.image);
    const Rect page = *tree.node(m_page).attributes.frame;
    // The image has one pixel per unit of windowBounds, which starts at (0, 0), so frame
    // coordinates serve as pixels. With drawnAt 0.5 the 1400 by 920 desktop page is painted 700 by
    // 460, while the tree still reports the full frame.
    painter.fillRect(QRectF(page.minX(), page.minY(), page.width() * drawnAt, page.height() * drawnAt), QColor(0x2f, 0x6f, 0xd6));
    return capture;
}

ChromeMobileCapture::Services FakeBrowser::services()
{
    ChromeMobileCapture::Services services;
    services.accessibilityAvailable = [this] { return accessibilityAvailable; };
    services.makeSource = [this] { return std::make_unique<SharedSource>(tree, onAccessibilityBus); };
    services.windowList = [this] {
        update();
        return windows;
    };
    services.captureWindow = [this](const WindowInfo&, CaptureService::Completion completion) {
        update();
        // The test takes over the completion and decides when, and with what, the run goes on.
        if (holdShot) {
            holdShot(std::move(completion));
            return;
        }
        completion(shot());
    };
    services.clock.now = [this] { return now; };
    services.clock.after = [this](double seconds, std::function<void()> then) {
        // From 1000, a delay of 0.5 sets now to 1000.5 and runs the step before after() returns.
        now += seconds;
        update();
        then();
    };
    services.inBackground = [this](std::function<void()> work, std::function<void()> done) {
        update();
        // Both run on the calling thread, done strictly after work.
        work();
        done();
    };
    return services;
}

}
