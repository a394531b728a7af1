/*
 * Walks the accessibility trees of real applications on an X11 desktop and checks the elements and
 * sensitive regions that come back. The fixture class first brings up a window manager, an
 * accessibility bus and the permission. Its snapshotWindow() then waits for a window by title and
 * size, stores the window's bounds in captureRect and walks the targets found in that rectangle.
 * Element frames are fractions of captureRect, so onScreen() gives a meaningful result only after
 * snapshotWindow() has found its window. The frozen application's test builds its target by hand
 * instead, so that its timer measures the walk alone.
 */
#include "AccessibilityHarness.h"
#include "capture/AtSpiTreeSource.h"
#include "capture/CaptureWindows.h"
#include "model/CaptureRects.h"
#include "platform/Permissions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Returns the first on-screen window whose title matches exactly, or nothing. It is a copy,
// because the list it comes from ends with this call.
std::optional<WindowInfo> listedWindow(const QString& title)
{
    for (const WindowInfo& window : CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly))
        if (window.title == title)
            return window;
    return std::nullopt;
}

// The pointer leads into result.elements, so the result must outlive it. Without a title the first
// element of the role matches; with one, an element that has no title never does.
const UIElementSnapshot* find(const AXSnapshotter::Result& result, const QString& role, const std::optional<QString>& title = std::nullopt)
{
    for (const UIElementSnapshot& element : result.elements)
        if (element.role == role && (!title || element.title == title))
            return &element;
    return nullptr;
}

// Flips the session-wide switch and blocks for at most a second. The reply is dropped, so a caller
// that depends on the change has to check isAccessibilityTrusted() itself.
void setToolkitAccessibility(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(u"org.a11y.Bus"_qs, u"/org/a11y/bus"_qs, u"org.freedesktop.DBus.Properties"_qs, u"Set"_qs);
    // The D-Bus Set call takes its value as a variant, so the bool has to be wrapped in
    // QDBusVariant; a bare bool would give the message a different signature.
    set.setArguments({ u"org.a11y.Status"_qs, u"IsEnabled"_qs, QVariant::fromValue(QDBusVariant(on)) });
    QDBusConnection::sessionBus().call(set, QDBus::Block, 1000);
}

// Searches by substring in all four text fields, so a secret counts as leaked even when it is only
// part of a longer label or sits in an identifier.
bool anyTextContains(const AXSnapshotter::Result& result, const QString& needle)
{
    for (const UIElementSnapshot& e : result.elements)
        for (const std::optional<QString>& text : { e.title, e.elementDescription, e.value, e.identifier })
            if (text && text->contains(needle))
                return true;
    return false;
}

// The AT-SPI source, with every element read whole: what a walk finds when it asks everything.
class WholeReads final : public AXTreeSource {
public:
    // Public so that a test can read callsSent() after the walk. The overrides below hand their
    // arguments on unchanged, so the bus traffic is counted here.
    AtSpiTreeSource source;

    bool isTrusted() override { return source.isTrusted(); }
    void setMessagingTimeout(double seconds) override { source.setMessagingTimeout(seconds); }
    std::optional<AXElement> application(std::int32_t pid) override { return source.application(pid); }
    void setManualAccessibility(AXElement application) override { source.setManualAccessibility(application); }
    std::optional<AXElement> menuBar(AXElement application) override { return source.menuBar(application); }
    std::optional<std::vector<AXElement>> windows(AXElement application) override { return source.windows(application); }
    std::optional<Rect> frame(AXElement element) override { return source.frame(element); }
    std::optional<AXAttributes> readAttributes(AXElement element) override { return source.readAttributes(element); }
    void prefetch(std::span<const AXElement> elements) override { source.prefetch(elements); }
    std::optional<Rect> boundsForRange(AXElement element, const QString& text, TextRange range) override
    {
        return source.boundsForRange(element, text, range);
    }
};

class AXSnapshotterX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so each test can rely on
        // the window manager, the bus and the permission.
        ASSERT_TRUE(test::startWindowManager());
        ASSERT_TRUE(test::startAccessibilityBus());
        requestPermission(PermissionKind::accessibility);
        ASSERT_TRUE(isAccessibilityTrusted());
    }

    // Waits for a window to be listed with its frame and walks the capture of exactly that frame.
    AXSnapshotter::Result snapshotWindow(const QString& title, qint64 pid, QSize clientSize)
    {
        EXPECT_TRUE(test::waitUntil([&] {
            const std::optional<WindowInfo> window = listedWindow(title);
            // The listed bounds include the window manager's frame, which adds 2 to the width and
            // 27 to the height: a 420 by 360 client has to be listed as 422 by 387. Waiting for
            // the title alone could accept the window before its frame is counted.
            return window && window->bounds.size == Size { double(clientSize.width() + 2), double(clientSize.height() + 27) };
        }, 10000));
        // The wait above records a failure but does not stop, so the window may still be missing
        // here.
        const std::optional<WindowInfo> window = listedWindow(title);
        if (!window)
            return {};
        EXPECT_EQ(window->pid, pid);
        // Has to be set before the targets are chosen and walked, since both steps take this
        // rectangle, and onScreen() later scales by it.
        captureRect = window->bounds;
        const std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
        const std::vector<AXWindowTarget> targets = CaptureWindows::snapshotTargets(windows, 12, captureRect);
        EXPECT_FALSE(targets.empty());
        // EXPECT_FALSE lets the function go on, and front() on an empty vector is undefined, so an
        // empty list has to leave here.
        if (targets.empty())
            return {};
        EXPECT_EQ(targets.front().pid, pid);
        return snapshotAccessibility(std::int32_t(QCoreApplication::applicationPid()), targets, std::nullopt, captureRect);
    }

    // Turns fractions of the capture back into screen coordinates. In a capture that starts at x
    // 100 and is 400 wide, an element at 0.25 lands at 100 + 0.25 * 400 = 200.
    Rect onScreen(const UIElementSnapshot& element) const
    {
        return { captureRect.origin.x + element.frame.origin.x * captureRect.width(), captureRect.origin.y + element.frame.origin.y * captureRect.height(),
            element.frame.size.width * captureRect.width(), element.frame.size.height * captureRect.height() };
    }

    Rect captureRect;
};

}

TEST_F(AXSnapshotterX11Test, SnapshotsTheQtFixtureWithRolesTitlesFramesAndHiddenText)
{
    // The last two numbers of the rectangle are the client size and must agree with the QSize
    // given to snapshotWindow(), or its wait runs out.
    auto app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Snapshot Fixture"), QStringLiteral("--rect"),
        QStringLiteral("200,150,420,360") });
    ASSERT_TRUE(app->waitUntilAccessible());
    const AXSnapshotter::Result result = snapshotWindow(QStringLiteral("Snapshot Fixture"), app->pid(), QSize(420, 360));

    const UIElementSnapshot* window = find(result, u"AXWindow"_qs, u"Snapshot Fixture"_qs);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent, std::nullopt);
    // Qt's window frame is its client area: inside the outer frame, below the title bar.
    EXPECT_TRUE(rectsNearlyEqual(onScreen(*window), Rect(captureRect.origin.x + 1, captureRect.origin.y + 22, 420, 360), 1.5));

    const UIElementSnapshot* button = find(result, u"AXButton"_qs, u"Save Changes"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled);
    EXPECT_EQ(button->parent, window->id);
    EXPECT_EQ(button->depth, 1);
    EXPECT_TRUE(onScreen(*window).contains(onScreen(*button)));
    // A fraction of the capture would be about 1 at most, so this also shows that widths are
    // scaled back to pixels.
    EXPECT_GT(onScreen(*button).width(), 300);

    const UIElementSnapshot* name = find(result, u"AXTextField"_qs, u"Name"_qs);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value, u"Ada Lovelace"_qs);
    EXPECT_EQ(name->subrole, std::nullopt);

    // A password field keeps its role and title, but is told apart by its subrole and carries no
    // value. The text must not turn up in any other element either.
    const UIElementSnapshot* password = find(result, u"AXTextField"_qs, u"Password"_qs);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->subrole, u"AXSecureTextField"_qs);
    EXPECT_EQ(password->value, std::nullopt);
    EXPECT_FALSE(anyTextContains(result, u"hunter2"_qs));

    ASSERT_NE(find(result, u"AXList"_qs), nullptr);
    const UIElementSnapshot* row = find(result, u"AXRow"_qs, u"Row 1"_qs);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent, find(result, u"AXList"_qs)->id);

    // Only the address within the label is masked; the words around it stay.
    const UIElementSnapshot* contact = find(result, u"AXStaticText"_qs, u"Contact: ••••"_qs);
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(anyTextContains(result, u"jane.doe@example.com"_qs));
    // The email region need only contain the centre of the label. The password region has to match
    // its field's frame to 0.001 of the capture, which is less than half a pixel at a width of
    // 422.
    bool covered = false, passwordRegion = false;
    for (const SensitiveRegion& region : result.sensitive) {
        covered = covered || (region.kind == SensitiveRegion::Kind::email && region.frame.contains(contact->frame.center()));
        passwordRegion = passwordRegion || (region.kind == SensitiveRegion::Kind::password && rectsNearlyEqual(region.frame, password->frame, 0.001));
    }
    EXPECT_TRUE(covered);
    EXPECT_TRUE(passwordRegion);
}

// Rows scrolled out of the list are dropped by their frames, so the walk reads nothing else of
// them; it finds exactly what a walk that reads every element whole finds.
TEST_F(AXSnapshotterX11Test, ElementsOutsideTheClipAreReadAsTheirFrameAlone)
{
    auto app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Long List Fixture"), QStringLiteral("--items"),
        QStringLiteral("300"), QStringLiteral("--rect"), QStringLiteral("240,170,420,360") });
    ASSERT_TRUE(app->waitUntilAccessible());
    // This walk fills captureRect and shows that the rows can be reached. The two walks below then
    // share one set of targets, so their results can be compared element by element.
    const AXSnapshotter::Result first = snapshotWindow(QStringLiteral("Long List Fixture"), app->pid(), QSize(420, 360));
    ASSERT_NE(find(first, u"AXRow"_qs, u"Row 1"_qs), nullptr);
    const std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
    const std::vector<AXWindowTarget> targets = CaptureWindows::snapshotTargets(windows, 12, captureRect);
    const auto ownPID = std::int32_t(QCoreApplication::applicationPid());

    // Each walk gets a source of its own, because the counts compared at the end are kept by the
    // source.
    AtSpiTreeSource framed;
    const AXSnapshotter::Result byFrames = AXSnapshotter(ownPID, framed).snapshot(targets, std::nullopt, captureRect);
    WholeReads whole;
    const AXSnapshotter::Result byWholeReads = AXSnapshotter(ownPID, whole).snapshot(targets, std::nullopt, captureRect);

    EXPECT_EQ(byFrames.elements, byWholeReads.elements);
    EXPECT_EQ(byFrames.sensitive, byWholeReads.sensitive);
    // The last row is missing from the result, yet the count on the next line exceeds the 300
    // rows: rows outside the clip are looked at and then dropped.
    EXPECT_EQ(find(byFrames, u"AXRow"_qs, u"Row 300"_qs), nullptr);
    EXPECT_GT(framed.elementsRead(), 300);
    // Seven calls or so for an element read whole, one for a row known by its frame alone.
    EXPECT_LT(framed.callsSent() * 2, whole.source.callsSent());
}

// Not trusted means no walk, also of an application that keeps its tree on the bus regardless:
// the capture's note then asks for accessibility, and the elements must agree with it.
TEST_F(AXSnapshotterX11Test, WithToolkitAccessibilityOffNothingIsWalked)
{
    auto app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Untrusted Fixture"), QStringLiteral("--rect"),
        QStringLiteral("220,160,420,360") });
    ASSERT_TRUE(app->waitUntilAccessible());
    // Switched off only once the application's tree is reachable, so an empty result comes from
    // the missing trust and not from an application that never appeared on the bus.
    setToolkitAccessibility(false);
    ASSERT_FALSE(isAccessibilityTrusted());
    // The window list does not depend on accessibility: snapshotWindow() still expects to find the
    // window and its target, and only the walk comes back empty.
    const AXSnapshotter::Result result = snapshotWindow(QStringLiteral("Untrusted Fixture"), app->pid(), QSize(420, 360));
    // The switch belongs to the session and not to this test, so it is turned on again before the
    // results are checked.
    setToolkitAccessibility(true);
    EXPECT_TRUE(result.elements.empty());
    EXPECT_TRUE(result.sensitive.empty());
}

TEST_F(AXSnapshotterX11Test, SnapshotsAGtkWindow)
{
    auto app = test::AccessibleApp::program(QStringLiteral("zenity"), { QStringLiteral("--entry"), QStringLiteral("--title=Zen Entry"),
        QStringLiteral("--text=Write to jane.doe@example.com"), QStringLiteral("--entry-text=typed words"), QStringLiteral("--width=400") });
    ASSERT_TRUE(app->waitUntilAccessible());
    ASSERT_TRUE(test::waitUntil([] { return listedWindow(u"Zen Entry"_qs).has_value(); }, 10000));
    // The dialog chooses its own height, so the client size is worked out from the listed bounds
    // by taking off the 2 and 27 that snapshotWindow() adds back. Bounds of 402 by 187 give 400 by
    // 160.
    QSize client = listedWindow(u"Zen Entry"_qs)->bounds.size.width > 0
        ? QSize(int(listedWindow(u"Zen Entry"_qs)->bounds.size.width) - 2, int(listedWindow(u"Zen Entry"_qs)->bounds.size.height) - 27)
        : QSize();
    const AXSnapshotter::Result result = snapshotWindow(u"Zen Entry"_qs, app->pid(), client);

    const UIElementSnapshot* window = find(result, u"AXWindow"_qs);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title, u"Zen Entry"_qs);
    ASSERT_NE(find(result, u"AXButton"_qs, u"OK"_qs), nullptr);
    ASSERT_NE(find(result, u"AXButton"_qs, u"Cancel"_qs), nullptr);
    const UIElementSnapshot* field = find(result, u"AXTextField"_qs);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, u"typed words"_qs);
    // Frames are fractions of the capture, so clipped elements lie between 0 and 1 across; the
    // 0.001 leaves room for rounding.
    for (const UIElementSnapshot& element : result.elements) {
        EXPECT_GE(element.frame.minX(), -0.001) << element.role.toStdString();
        EXPECT_LE(element.frame.maxX(), 1.001) << element.role.toStdString();
    }
    // The address is hidden from the texts but still reported as a region, so that its place in
    // the picture is known.
    EXPECT_FALSE(anyTextContains(result, u"jane.doe@example.com"_qs));
    EXPECT_TRUE(std::any_of(result.sensitive.begin(), result.sensitive.end(),
        [](const SensitiveRegion& r) { return r.kind == SensitiveRegion::Kind::email; }));
}

TEST_F(AXSnapshotterX11Test, AHungApplicationEndsItsWalkAtTheFirstTimeOut)
{
    auto app = test::AccessibleApp::qtFixture({ QStringLiteral("--caption"), QStringLiteral("Frozen Fixture"), QStringLiteral("--rect"),
        QStringLiteral("300,200,420,360") });
    ASSERT_TRUE(app->waitUntilAccessible());
    ASSERT_TRUE(test::waitUntil([] { return listedWindow(u"Frozen Fixture"_qs).has_value(); }, 10000));
    // Window and target are taken before the freeze, so that the timed part holds nothing but the
    // walk.
    const WindowInfo window = *listedWindow(u"Frozen Fixture"_qs);
    const AXWindowTarget target { window.pid, window.bounds, 1 };
    app->freeze();
    QElapsedTimer timer;
    timer.start();
    const AXSnapshotter::Result result = snapshotAccessibility(std::int32_t(QCoreApplication::applicationPid()), std::span(&target, 1), std::nullopt, window.bounds);
    EXPECT_LT(timer.elapsed(), 700); // one time-out, plus the retry pause of a first walk
    EXPECT_TRUE(result.elements.empty());
    // The checks above do not end the test when they fail, so the application is thawed in either
    // case.
    app->thaw();
}
