/*
 * Finds a running Chromium window by its process and takes it through the states a capture needs:
 * DevTools open, device toolbar on, device picked. locate() builds the Located record, and
 * BrowserSteps works on it by reference, so the record and the capture must outlive the steps.
 * turnOnDeviceToolbar() goes through openDevTools(), and the list control it returns is what
 * pickIPhone() and pickDevice() expect. A step that fails gives an empty or false result, or areas
 * without DevTools.
 */
#include "support/ChromiumSession.h"

#include "AccessibilityHarness.h"
#include "capture/CaptureWindows.h"

#include <QUrl>

namespace pixoranda::test {

using Capture_ = ChromeMobileCapture;

QString browserPageURL()
{
    return QUrl::fromLocalFile(QStringLiteral(PIXORANDA_TEST_FIXTURES "/browser-page.html")).toString();
}

std::unique_ptr<Located> locate(std::int32_t pid)
{
    X11ChromeDesktop desktop;
    // Made before the searches, because its own source hands out the elements that the steps later
    // read and press; an early return drops it half filled.
    auto located = std::make_unique<Located>();
    std::vector<ChromeDesktop::RunningApplication> running = desktop.runningApplications();
    std::erase_if(running, [&](const auto& application) { return application.pid != pid; });
    const auto chrome = Capture_::findChromeApp(running);
    if (!chrome)
        return nullptr;
    located->chrome = *chrome;
    const auto window = Capture_::chooseChromeWindow(CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly), pid, std::nullopt);
    if (!window)
        return nullptr;
    located->window = *window;
    const auto application = Capture_::manualAccessibility(located->source, pid);
    if (!application)
        return nullptr;
    located->application = *application;
    // The bounds of the window chosen from the window list are what ties it to its element in the
    // tree.
    const auto axWindow = Capture_::matchAXWindow(located->source, *application, window->bounds);
    if (!axWindow)
        return nullptr;
    located->axWindow = *axWindow;
    return located;
}

bool BrowserSteps::raise()
{
    // Empty means no answer yet, false that raising failed, so the wait ends on either answer and
    // not only on success.
    std::optional<bool> inFront;
    m_capture.raiseChromeWindow(m_located.chrome, m_located.window.id, [&](auto outcome) { inFront = outcome.has_value(); });
    return waitUntil([&] { return inFront.has_value(); }, 5000) && *inFront;
}

Capture_::WebAreas BrowserSteps::awaitAreas(const std::function<bool(const Capture_::WebAreas&)>& condition, int timeoutMs)
{
    Capture_::WebAreas areas;
    waitUntil([&] {
        areas = Capture_::findWebAreas(m_located.source, m_located.axWindow);
        return condition(areas);
    }, timeoutMs);
    // After a timeout this is the last look, so callers have to test the areas themselves.
    return areas;
}

Capture_::WebAreas BrowserSteps::openDevTools()
{
    Capture_::WebAreas areas = Capture_::findWebAreas(m_located.source, m_located.axWindow);
    // The stroke toggles DevTools, so sending it while DevTools shows could close it.
    if (areas.devTools)
        return areas;
    if (!raise() || !m_capture.ensureChromeFrontmost(m_located.chrome))
        return areas;
    m_capture.postKeyStroke(Capture_::devToolsStroke);
    return awaitAreas([](const auto& areas) { return areas.devTools.has_value(); });
}

std::optional<AXElement> BrowserSteps::turnOnDeviceToolbar()
{
    Capture_::WebAreas areas = openDevTools();
    if (!areas.devTools)
        return std::nullopt;
    // A visible list control means the toolbar is on already, and the stroke would switch it off.
    if (const auto control = Capture_::findDeviceListPopup(m_located.source, areas.devTools->element))
        return control;
    if (!raise())
        return std::nullopt;
    // The shortcut belongs to DevTools, so focus moves there before it is typed.
    m_located.source.focus(areas.devTools->element);
    m_capture.postKeyStroke(Capture_::deviceToolbarStroke);
    std::optional<AXElement> control;
    waitUntil([&] {
        areas = Capture_::findWebAreas(m_located.source, m_located.axWindow);
        control = areas.devTools ? Capture_::findDeviceListPopup(m_located.source, areas.devTools->element) : std::nullopt;
        return control.has_value();
    }, 8000);
    return control;
}

std::optional<QString> BrowserSteps::pickIPhone(AXElement control)
{
    const Capture_::WebAreas areas = Capture_::findWebAreas(m_located.source, m_located.axWindow);
    if (!areas.devTools || !m_located.source.press(control))
        return std::nullopt;
    std::optional<AXElement> entry;
    // The opened list may hang under the control, inside DevTools or elsewhere in the application,
    // so all three are searched.
    const std::vector<AXElement> roots { control, areas.devTools->element, m_located.application };
    if (!waitUntil([&] { return (entry = Capture_::pickIPhoneItem(m_located.source, roots)).has_value(); }, 4000))
        return std::nullopt;
    // Read before the press, since the entry may leave the tree once the list closes.
    const std::vector<QString> labels = Capture_::axLabels(m_located.source, *entry);
    if (labels.empty() || !m_located.source.press(*entry))
        return std::nullopt;
    return labels.front();
}

bool BrowserSteps::pickDevice(AXElement control, std::string_view name)
{
    if (!m_located.source.press(control))
        return false;
    const std::string_view keywords[] { name };
    std::vector<AXElement> entries;
    if (!waitUntil([&] {
            entries = Capture_::findDeviceListControls(m_located.source, m_located.application, 8000, Capture_::deviceItemRoles, keywords);
            return !entries.empty();
        }, 4000))
        return false;
    // When several labels hold the name, the first entry found is pressed.
    return m_located.source.press(entries.front());
}

std::optional<AXElement> BrowserSteps::deviceToolbarButton(AXElement devTools)
{
    // Breadth first through DevTools' own elements, as far as its main toolbar.
    std::vector<AXElement> level { devTools };
    // The limit is tested between levels, so a level once begun is read to its end: 3990 elements
    // seen and 50 in the next level make 4040 reads.
    for (int visited = 0; !level.empty() && visited < 4000;) {
        std::vector<AXElement> next;
        for (AXElement element : level) {
            ++visited;
            const std::optional<AXAttributes> attributes = m_located.source.readAttributes(element);
            if (!attributes)
                continue;
            if (attributes->role == u"AXCheckBox" && attributes->title.value_or(QString()).startsWith(u"Toggle device toolbar"))
                return element;
            if (attributes->children)
                next.insert(next.end(), attributes->children->begin(), attributes->children->end());
        }
        level = std::move(next);
    }
    return std::nullopt;
}

}
