#include "mobile/ChromeMobileCapture.h"
#include "support/RecordedTree.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;

// The tree of a real browser window with DevTools docked, its device toolbar on and the device
// list open, as the accessibility bus showed it (recorded with tests/mobile/recorder).
TEST(ChromeMobileCaptureRecorded, TheWalksFindThePageDevToolsTheDeviceListAndTheIPhone)
{
    const std::int32_t pid = 4242;
    std::optional<test::RecordedTree> recorded = test::RecordedTree::load(test::fixturePath(u"chromium-device-list-tree.json"_s), pid);
    ASSERT_TRUE(recorded);
    test::FakeAXTree& tree = recorded->tree;

    const std::optional<AXElement> application = Capture_::manualAccessibility(tree, pid);
    ASSERT_EQ(application, recorded->application);
    // The window itself, not the two small popups the application also lists.
    const std::optional<AXElement> window = Capture_::matchAXWindow(tree, *application, Rect(0, 0, 1400, 1000));
    ASSERT_EQ(window, recorded->windows.front());

    const Capture_::WebAreas areas = Capture_::findWebAreas(tree, *window);
    ASSERT_TRUE(areas.page);
    EXPECT_TRUE(areas.page->url->startsWith(u"file:///"_s));
    EXPECT_EQ(Capture_::frameText(areas.page->frame), u"400×822 pt at 223,154"_s);
    ASSERT_TRUE(areas.devTools);
    EXPECT_TRUE(areas.devTools->url->startsWith(u"devtools://devtools/bundled/devtools_app.html"_s));

    const std::optional<AXElement> control = Capture_::findDeviceListPopup(tree, areas.devTools->element);
    ASSERT_TRUE(control);
    EXPECT_EQ(Capture_::axLabels(tree, *control).front(), u"Device type"_s);

    const std::vector<AXElement> roots { *control, areas.devTools->element, *application };
    const std::optional<AXElement> entry = Capture_::pickIPhoneItem(tree, roots);
    ASSERT_TRUE(entry);
    EXPECT_EQ(Capture_::axLabels(tree, *entry), (std::vector { u"iPhone SE"_s }));
}
