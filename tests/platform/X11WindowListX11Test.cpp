/*
 * Checks the window list against real windows under a window manager: one of a separate fixture
 * program, then several of this process. Each lookup fetches a fresh list and takes the first
 * entry with a matching title, so the titles must be unique on the display. The window manager
 * frames, stacks and minimises in its own time, so the tests poll for a state before they rely on
 * it.
 */
#include "AccessibilityHarness.h"
#include "platform/X11Connection.h"
#include "platform/X11WindowList.h"

#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Gives a copy of the entry, or nothing if no window has the title. With onScreenOnly false,
// minimised windows are found as well.
std::optional<X11WindowEntry> entryTitled(const QString& title, bool onScreenOnly = true)
{
    for (const X11WindowEntry& entry : X11WindowList::windows(onScreenOnly))
        if (entry.title == title)
            return entry;
    return std::nullopt;
}

// The list runs front to back, so a smaller index is nearer the front. A window that is not listed
// gives -1, which is smaller than any index, so wait until a window is listed before comparing
// positions.
int positionOf(const QString& title)
{
    const std::vector<X11WindowEntry> entries = X11WindowList::windows(true);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].title == title)
            return int(i);
    return -1;
}

// Replaces the property with a single 32-bit value. The type is a parameter because a window type
// is stored as ATOM and an opacity as CARDINAL.
void setCardinal(QWidget& window, std::string_view property, std::string_view type, std::uint32_t value)
{
    xcb_change_property(X11Connection::connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
        X11Connection::atom(property), X11Connection::atom(type), 32, 1, &value);
    // xcb buffers requests; without the flush the change could stay in this process while the test
    // polls for it.
    xcb_flush(X11Connection::connection());
}

class X11WindowListX11Test : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(test::startWindowManager()); }
};

}

TEST_F(X11WindowListX11Test, ReportsAnotherProgramsWindowWithTitleOwnerAndFrame)
{
    auto app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Listed Fixture"),
        QStringLiteral("--rect"), QStringLiteral("200,150,420,360") });
    ASSERT_TRUE(test::waitUntil([] { return entryTitled(QStringLiteral("Listed Fixture")).has_value(); }, 10000));
    // The window manager frames, places and sizes the window a moment after it is listed.
    test::waitUntil([] { return entryTitled(QStringLiteral("Listed Fixture"))->bounds->size() == QSize(422, 387); });
    const X11WindowEntry entry = *entryTitled(QStringLiteral("Listed Fixture"));
    EXPECT_EQ(entry.pid, app->pid());
    // /proc/<pid>/comm keeps the first 15 bytes of the program's name.
    EXPECT_EQ(entry.ownerName, QStringLiteral("pixoranda-a11y-"));
    ASSERT_TRUE(entry.bounds);
    EXPECT_EQ(entry.bounds->width(), 420 + 2);   // openbox: 1-pixel borders,
    EXPECT_EQ(entry.bounds->height(), 360 + 27); // a 22-pixel title bar and a 5-pixel bottom handle
    EXPECT_EQ(entry.level, 0);
    EXPECT_FALSE(entry.systemWindow);
    EXPECT_TRUE(entry.onScreen);
    EXPECT_FALSE(entry.alpha);
}

TEST_F(X11WindowListX11Test, ListsFrontToBackAndReadsTypeOpacityAndState)
{
    QWidget back, front, dock;
    back.setWindowTitle(QStringLiteral("Back Window"));
    front.setWindowTitle(QStringLiteral("Front Window"));
    dock.setWindowTitle(QStringLiteral("Dock Window"));
    back.setGeometry(50, 50, 300, 200);
    front.setGeometry(100, 100, 300, 200);
    dock.setGeometry(0, 0, 300, 30);
    // Creates the native window without showing it, so the dock type is already set when show()
    // maps it.
    dock.winId();
    setCardinal(dock, "_NET_WM_WINDOW_TYPE", "ATOM", X11Connection::atom("_NET_WM_WINDOW_TYPE_DOCK"));
    back.show();
    // Each window is waited for before the next is shown, so that Front is mapped after Back.
    ASSERT_TRUE(test::waitUntil([] { return positionOf(QStringLiteral("Back Window")) >= 0; }));
    front.show();
    ASSERT_TRUE(test::waitUntil([] { return positionOf(QStringLiteral("Front Window")) >= 0; }));
    dock.show();
    ASSERT_TRUE(test::waitUntil([] { return positionOf(QStringLiteral("Dock Window")) >= 0; }));
    ASSERT_TRUE(test::waitUntil([] { return positionOf(QStringLiteral("Front Window")) < positionOf(QStringLiteral("Back Window")); }));

    // Opacity is a fraction of 0xffffffff: 0x80000000 is 2147483648 of 4294967295, a hair over
    // 0.5, hence the tolerance below.
    setCardinal(front, "_NET_WM_WINDOW_OPACITY", "CARDINAL", 0x80000000u);
    ASSERT_TRUE(test::waitUntil([] { return entryTitled(QStringLiteral("Front Window"))->alpha.has_value(); }));
    EXPECT_NEAR(*entryTitled(QStringLiteral("Front Window"))->alpha, 0.5, 0.001);
    EXPECT_TRUE(entryTitled(QStringLiteral("Dock Window"))->systemWindow);
    EXPECT_EQ(entryTitled(QStringLiteral("Front Window"))->pid, QCoreApplication::applicationPid());

    QWidget above;
    above.setWindowTitle(QStringLiteral("Above Window"));
    above.setWindowFlag(Qt::WindowStaysOnTopHint);
    above.setGeometry(400, 400, 200, 100);
    above.show();
    // The entry is tested before its level is read, as the window may not be listed yet.
    ASSERT_TRUE(test::waitUntil([] { auto e = entryTitled(QStringLiteral("Above Window")); return e && e->level == 3; }));
    EXPECT_EQ(entryTitled(QStringLiteral("Front Window"))->level, 0);

    back.showMinimized();
    // Minimising takes the window off the on-screen list, but the full list still has it.
    ASSERT_TRUE(test::waitUntil([] { return !entryTitled(QStringLiteral("Back Window")).has_value(); }));
    const std::optional<X11WindowEntry> minimised = entryTitled(QStringLiteral("Back Window"), false);
    ASSERT_TRUE(minimised);
    EXPECT_FALSE(minimised->onScreen);
}
